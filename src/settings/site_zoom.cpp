#include "settings/site_zoom.h"

#include <algorithm>
#include <charconv>

namespace tovra {
namespace {

struct Entry {
  std::string_view host;
  int percent = 0;
};

std::optional<Entry> read_entry(std::string_view s) {
  std::size_t sp = s.rfind(' ');
  if (sp == std::string_view::npos || sp == 0) return std::nullopt;
  Entry e{s.substr(0, sp)};
  std::string_view n = s.substr(sp + 1);
  auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), e.percent);
  if (ec != std::errc() || end != n.data() + n.size()) return std::nullopt;
  if (e.percent < kSiteZoomMin || e.percent > kSiteZoomMax) return std::nullopt;
  return e;
}

bool good_host(std::string_view host) {
  return !host.empty() && host.size() <= 253 &&
         std::none_of(host.begin(), host.end(), [](char c) { return c == ' ' || static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

std::optional<int> site_zoom_of(const std::vector<std::string>& entries, std::string_view host) {
  if (host.empty()) return std::nullopt;
  for (const auto& s : entries)
    if (auto e = read_entry(s); e && e->host == host) return e->percent;
  return std::nullopt;
}

bool put_site_zoom(std::vector<std::string>& entries, std::string_view host, int percent) {
  if (!good_host(host) || percent < kSiteZoomMin || percent > kSiteZoomMax) return false;
  std::optional<int> had = site_zoom_of(entries, host);
  if (had ? *had == percent : percent == 100) return false;
  std::erase_if(entries, [&](const std::string& s) {
    auto e = read_entry(s);
    return e && e->host == host;
  });
  if (percent != 100) entries.push_back(std::string(host) + ' ' + std::to_string(percent));
  if (entries.size() > kSiteZoomCap)
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - kSiteZoomCap));
  return true;
}

}  // namespace tovra
