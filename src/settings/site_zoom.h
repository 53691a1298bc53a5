#pragma once
// Zoom levels remembered per site, kept as `site_zoom` entries "host percent"
// (the host as site() names it). 100 % is never stored: it is what a site
// without an entry gets.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

inline constexpr int kSiteZoomMin = 25;
inline constexpr int kSiteZoomMax = 500;
// Each site the user zooms adds one entry; the oldest go first past this.
inline constexpr std::size_t kSiteZoomCap = 1000;

// The remembered percent for `host`, or nothing (100 %). Entries that do not
// read as "host percent" within the limits are ignored.
std::optional<int> site_zoom_of(const std::vector<std::string>& entries, std::string_view host);

// Remembers `percent` for `host` (100 forgets it), newest last. An empty host
// or a percent out of range changes nothing. Returns whether the list changed.
bool put_site_zoom(std::vector<std::string>& entries, std::string_view host, int percent);

}  // namespace tovra
