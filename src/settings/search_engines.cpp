#include "settings/search_engines.h"

#include <algorithm>

#include "core/internal_urls.h"
#include "core/url.h"

namespace tovra {
namespace {

constexpr std::size_t kNameMax = 100;
constexpr std::size_t kKeywordMax = 32;
constexpr std::size_t kUrlMax = 2048;
constexpr std::string_view kBuiltins[] = {"duckduckgo", "startpage", "google", "brave"};

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool has_control(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool good_address(std::string_view url) {
  if (url.empty() || url.size() > kUrlMax) return false;
  if (!starts_with_lower(url, "http://") && !starts_with_lower(url, "https://")) return false;
  if (std::any_of(url.begin(), url.end(), [](char c) { return is_space(c) || c == '\0'; })) return false;
  UrlParts p = parse_url(url);
  if (p.host.empty() || p.host.find('%') != std::string_view::npos) return false;
  // The terms land after the host, so whatever they hold stays on this site.
  std::size_t terms = url.find("%s");
  if (terms == std::string_view::npos) return false;
  std::size_t rest = p.rest.empty() ? url.size() : static_cast<std::size_t>(p.rest.data() - url.data());
  if (!p.has_host() || terms < rest) return false;
  return !names_internal_origin(url) && !names_internal_host(p.lower_host());
}

}  // namespace

bool is_builtin_engine(std::string_view value) {
  return std::find(std::begin(kBuiltins), std::end(kBuiltins), value) != std::end(kBuiltins);
}

EngineCheck check_engine(std::string_view name, std::string_view keyword, std::string_view url,
                         const std::vector<SearchEngine>& existing) {
  EngineCheck out;
  name = trim(name);
  keyword = trim(keyword);
  url = trim(url);
  if (name.empty() || name.size() > kNameMax || has_control(name)) {
    out.problem = EngineProblem::kName;
    return out;
  }
  std::string kw;
  for (char c : keyword) kw += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  if (kw.empty() || kw.size() > kKeywordMax || has_control(kw) ||
      std::any_of(kw.begin(), kw.end(), is_space) || kw.find("://") != std::string::npos) {
    out.problem = EngineProblem::kKeyword;
    return out;
  }
  if (is_builtin_engine(kw) ||
      std::any_of(existing.begin(), existing.end(), [&](const SearchEngine& e) { return e.keyword == kw; })) {
    out.problem = EngineProblem::kKeywordTaken;
    return out;
  }
  if (!good_address(url)) {
    out.problem = EngineProblem::kAddress;
    return out;
  }
  out.engine = {kw, std::string(url), std::string(name)};
  return out;
}

std::string engine_entry(const SearchEngine& e) { return e.keyword + ' ' + e.url + ' ' + e.name; }

std::vector<SearchEngine> parse_engines(const std::vector<std::string>& entries) {
  std::vector<SearchEngine> out;
  for (const auto& entry : entries) {
    std::string_view s = entry;
    std::size_t a = s.find(' ');
    if (a == std::string_view::npos) continue;
    std::size_t b = s.find(' ', a + 1);
    if (b == std::string_view::npos) continue;
    EngineCheck c = check_engine(s.substr(b + 1), s.substr(0, a), s.substr(a + 1, b - a - 1), out);
    if (c.problem == EngineProblem::kNone) out.push_back(std::move(c.engine));
  }
  return out;
}

std::string engine_search_url(const SearchEngine& e, std::string_view terms) {
  std::string out;
  std::string enc = form_urlencode(terms);
  std::string_view u = e.url;
  for (std::size_t p; (p = u.find("%s")) != std::string_view::npos;) {
    out.append(u.substr(0, p));
    out += enc;
    u.remove_prefix(p + 2);
  }
  out.append(u);
  return out;
}

}  // namespace tovra
