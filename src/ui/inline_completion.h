#pragma once
// Inline completion in the address field: typing the start of a site the
// user has been to fills in the rest of its host, selected, so one more key
// replaces it and Enter, Tab or the right arrow takes it.
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

struct Visit;
struct Bookmark;

// The rest of the host (and its port, when the address has one) to append to
// `typed`, or "" for none. Only text that can be the start of a host and port
// is completed (no scheme, space, "/" or "?"). A
// host completes with or without its "www."; the host with the most visits
// wins (a bookmark counts as one), then the shorter, then the first seen.
std::string inline_host_completion(std::string_view typed, const std::vector<Visit>& history,
                                   const std::vector<Bookmark>& bookmarks);

}  // namespace tovra
