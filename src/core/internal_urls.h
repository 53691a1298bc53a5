#pragma once
// Our own pages' origin: its one spelling, and the tests of whether an
// address belongs to it.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/url.h"

namespace tovra {

// `Parts` end to end, made at compile time, so that every address of ours is
// spelled from the one host name below.
template <const std::string_view&... Parts>
struct Joined {
  static constexpr std::array<char, (Parts.size() + ...)> chars = [] {
    std::array<char, (Parts.size() + ...)> out{};
    auto at = out.begin();
    ((at = std::copy(Parts.begin(), Parts.end(), at)), ...);
    return out;
  }();
  static constexpr std::string_view view{chars.data(), chars.size()};
};
template <const std::string_view&... Parts>
inline constexpr std::string_view joined = Joined<Parts...>::view;

// The pages live under the custom scheme `tovra`, which the webview host
// exposes as the origin "http://tovra.localhost" (no trailing slash).
inline constexpr std::string_view kInternalScheme = "tovra";
inline constexpr std::string_view kInternalHost = "tovra.localhost";
inline constexpr std::string_view kSchemeSeparator = "://";
namespace internal_parts {
inline constexpr std::string_view kHttp = "http";
inline constexpr std::string_view kNewTab = "/newtab";
inline constexpr std::string_view kSettings = "/settings";
inline constexpr std::string_view kLibrary = "/library";
}  // namespace internal_parts
inline constexpr std::string_view kInternalOrigin = joined<internal_parts::kHttp, kSchemeSeparator, kInternalHost>;
// "tovra://": how the address bar shows our pages and how the user types them.
inline constexpr std::string_view kInternalTypedPrefix = joined<kInternalScheme, kSchemeSeparator>;

inline constexpr std::string_view kNewTabPageUrl = joined<kInternalOrigin, internal_parts::kNewTab>;
inline constexpr std::string_view kSettingsPageUrl = joined<kInternalOrigin, internal_parts::kSettings>;
inline constexpr std::string_view kLibraryPageUrl = joined<kInternalOrigin, internal_parts::kLibrary>;
namespace internal_parts {
inline constexpr std::string_view kPrivateNote = "#private";
}  // namespace internal_parts
// Where a new private tab starts: the new tab page, which then says what a
// private tab keeps and what it does not.
inline constexpr std::string_view kPrivateStartUrl = joined<kNewTabPageUrl, internal_parts::kPrivateNote>;

// True only for our own origin exactly: scheme "http", host
// "tovra.localhost" (letter case ignored), no user information and no port.
// "http://tovra.localhost.example.com" and "http://x@tovra.localhost" are web
// addresses. This is the one test every privilege decision relies on.
bool is_internal(std::string_view url);

// True for our host or a name below it, in any letter case and with trailing
// dots: the names a browser would still send to our origin's address.
bool names_internal_host(std::string_view host);

// True when the address names our own origin in any spelling a browser would
// still take for it: any scheme (or none, as typed), any letter case, a user
// part, a port, a trailing dot, a subdomain, or behind "view-source:". Used
// to refuse our pages to requests that do not come from the user, where
// is_internal()'s exact test would let another spelling through.
bool names_internal_origin(std::string_view url);

// The URL a new tab opens: `home` as stored when the new_tab setting is
// "home", else the new tab page.
std::string new_tab_url(std::string_view new_tab_setting, std::string_view home);

// The warning page for an upgraded https address that could not be reached:
// the page carries the plain-http form of the address in its `u` query.
// REQUIRES: https_url begins with "https://" (other text is passed through
// the same way after its first 8 bytes are dropped).
std::string not_secure_url(std::string_view https_url);

// What the address bar shows for a tab's URL: our own pages as "tovra://…",
// the new tab page as "", the not-secure page as the address the user asked for.
std::string address_bar_text(std::string_view url);

// "tovra://x" typed by the user, as the URL to load ("http://tovra.localhost/x",
// leading slashes of x removed). Nothing when the text does not begin with "tovra://".
std::optional<std::string> internal_url_from_typed(std::string_view text);

// application/x-www-form-urlencoded for one value: ASCII letters, digits and
// "*-._" stay, space becomes "+", every other byte "%XX" (upper-case hex).
std::string form_urlencode(std::string_view text);

// Reverses %XX escapes (and "+" as space when `plus_is_space`). Nothing on a
// malformed escape or when the result is not valid UTF-8.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space);

// The path part of a request URI for routing: the text before "?" or "#"
// after the origin, "/" when empty. Accepts a full URL or a bare path.
std::string request_path(std::string_view uri);

}  // namespace tovra
