#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// The one reading of an address's parts that the whole program shares (our
// own origin and its tests are in core/internal_urls.h).
namespace tovra {

// The parts of "scheme://[userinfo@]host[:port][/path][?query][#fragment]",
// as views into the parsed text (which must outlive them). Nothing is
// lower-cased or decoded.
struct UrlParts {
  std::string_view scheme;    // without "://"; empty when the text has none
  std::string_view userinfo;  // before the last "@" of the authority
  std::string_view host;      // "[...]" kept for IPv6 literals
  std::string_view port;      // after the host's ":"; may be empty
  std::string_view rest;      // from the first "/", "?" or "#" after the authority

  // A well-formed scheme ("http", "a+b-c.d") and a non-empty host.
  bool has_host() const { return valid_; }
  std::string_view path() const;      // "" when none
  std::string_view query() const;     // without "?"; "" when none
  std::string_view fragment() const;  // without "#"; "" when none

  // The host lower-cased.
  std::string lower_host() const;
  // The host lower-cased, one leading "www." removed: how site lists,
  // permissions and titles name a site.
  std::string site() const;

  bool valid_ = false;
};

// ASCII letter case ignored (schemes and hosts are ASCII): `s` begins with
// `lower_prefix`, which is given in lower case.
constexpr bool starts_with_lower(std::string_view s, std::string_view lower_prefix) {
  if (s.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    const char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
    if (c != lower_prefix[i]) return false;
  }
  return true;
}
constexpr bool equals_lower(std::string_view s, std::string_view lower) {
  return s.size() == lower.size() && starts_with_lower(s, lower);
}

namespace url_detail {
// Bytes that end a plain host, or make it not plain.
inline constexpr auto kHostStop = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("/?#@:[")) t[c] = true;
  return t;
}();
constexpr std::uint64_t word_of(std::string_view s) {
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < s.size(); ++i) w |= std::uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
  return w;
}
}  // namespace url_detail

// parse_url's first step, inline for paths that run for every request:
// nearly every address is http(s) with a plain host (no user part, port or
// IPv6 literal). Its host then, empty when the address has none; nothing
// for any other address, which parse_url reads the long way. The scheme is
// read as one word, lower-cased by setting the case bit of its letters.
inline std::optional<std::string_view> plain_http_host(std::string_view url) {
  using namespace url_detail;
  if (url.size() < 8) return std::nullopt;
  std::uint64_t w;
  std::memcpy(&w, url.data(), sizeof w);
  w |= 0x0000002020202020ull;
  const std::size_t b = w == word_of("https://") ? 8
                        : (w & 0x00ffffffffffffffull) == word_of("http://") ? 7 : 0;
  if (!b) return std::nullopt;
  std::size_t e = b;
  while (e < url.size() && !kHostStop[static_cast<unsigned char>(url[e])]) ++e;
  if (e < url.size() && url[e] != '/' && url[e] != '?' && url[e] != '#') return std::nullopt;
  return url.substr(b, e - b);
}

// Reads the parts of `url`. Text without "://" is read as an authority and
// what follows it, with an empty scheme (so "example.com/a" has a host, but
// has_host() is false). Never fails: missing parts are empty.
UrlParts parse_url(std::string_view url);

// True when `url` begins with `origin` (lower-case, "scheme://host", no
// trailing slash), letter case ignored, and the authority ends right there:
// at the end, "/", "?" or "#". A user part, a port or a longer host is
// another origin.
bool has_origin(std::string_view url, std::string_view origin);

// site() of the address, or of the whole text when it has no "://".
std::string host_of(std::string_view url);

// The same without allocating once `buffer` has grown, for paths that run for
// every request: the result views into `buffer`.
std::string_view host_into(std::string_view url, std::string& buffer);

}  // namespace tovra
