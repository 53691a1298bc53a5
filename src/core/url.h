#pragma once
#include <string>
#include <string_view>

// The one reading of an address's parts that the whole program shares, and
// the one test of whether an address belongs to our own pages.
namespace tovra {

// The browser's own pages live under this origin (the `tovra` scheme as the
// webview host exposes it). No trailing slash.
inline constexpr std::string_view kInternalOrigin = "http://tovra.localhost";
inline constexpr std::string_view kInternalHost = "tovra.localhost";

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

// Reads the parts of `url`. Text without "://" is read as an authority and
// what follows it, with an empty scheme (so "example.com/a" has a host, but
// has_host() is false). Never fails: missing parts are empty.
UrlParts parse_url(std::string_view url);

// True only for our own origin exactly: scheme "http", host
// "tovra.localhost" (letter case ignored), no user information and no port.
// "http://tovra.localhost.example.com" and "http://x@tovra.localhost" are web
// addresses. This is the one test every privilege decision relies on.
bool is_internal(std::string_view url);

// site() of the address, or of the whole text when it has no "://".
std::string host_of(std::string_view url);

// The same without allocating once `buffer` has grown, for paths that run for
// every request: the result views into `buffer`.
std::string_view host_into(std::string_view url, std::string& buffer);

}  // namespace tovra
