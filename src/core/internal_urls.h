#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/url.h"

namespace tovra {

inline constexpr std::string_view kNewTabPageUrl = "http://tovra.localhost/newtab";
inline constexpr std::string_view kSettingsPageUrl = "http://tovra.localhost/settings";
inline constexpr std::string_view kLibraryPageUrl = "http://tovra.localhost/library";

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
