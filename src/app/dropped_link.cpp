#include "app/dropped_link.h"

#include "core/internal_urls.h"
#include "core/url.h"
#include "ui/address_bar.h"

namespace tovra {
namespace {

std::string_view trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Schemes that are no address to open from a drop, though the address field
// would read them as a search: the text says what it means.
bool names_other_scheme(std::string_view line) {
  constexpr std::string_view kRefused[] = {"javascript:", "data:", "file:", "blob:", "vbscript:",
                                           "view-source:", "filesystem:", "about:", "chrome:", "tovra:"};
  for (std::string_view s : kRefused)
    if (line.size() >= s.size() && equals_lower(line.substr(0, s.size()), s)) return true;
  return false;
}

}  // namespace

std::optional<std::string> dropped_address(std::string_view text, std::string_view search_engine) {
  if (text.size() > kDroppedTextMax) return std::nullopt;
  std::string_view line;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    line = trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.front() != '#') break;
    line = {};
  }
  if (line.empty() || names_internal_origin(line) || names_other_scheme(line)) return std::nullopt;
  std::string url = url_for_input(line, search_engine);
  if (names_internal_origin(url)) return std::nullopt;
  const UrlParts u = parse_url(url);
  if (!u.has_host() || !(equals_lower(u.scheme, "http") || equals_lower(u.scheme, "https"))) return std::nullopt;
  return url;
}

}  // namespace tovra
