#pragma once
// The per-request decision for content tabs and the privacy header.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/page_policy.h"
#include "blocker/engine/engine.h"
#include "blocker/engine_slot.h"

namespace tovra {
class PublishedSettings;
enum class SiteList;
}  // namespace tovra

namespace tovra::blocker {

// The filter engine's request type for what a request fetches (the filter
// syntax calls a sub-frame a "subdocument").
RequestType request_type(ResourceType type);

// True when some entry covers `site` by site_list_covers, with registrable
// domains from the public suffix list: an entry covers its own host and the
// hosts below it within the same registrable domain.
bool in_site_list(const std::vector<std::string>& list, std::string_view site);
bool in_site_list(const PublishedSettings& s, SiteList which, std::string_view site);

// Whether a content tab's request is blocked (request_filter's verdict). `source` is the address of the
// page it belongs to (empty: the request's own). Loop thread (it asks the
// slot's matcher).
bool should_block(const PublishedSettings& settings, EngineSlot& engine,
                  std::string_view uri, std::string_view source, ResourceType type,
                  std::string_view method = {});

// Whether the lists refuse a window the page at `opener` opens for `url`,
// under the opener's shields (as its requests are).
bool window_blocked(const PublishedSettings& settings, EngineSlot& engine, std::string_view url,
                    std::string_view opener);

// Where the lists' skip rules ($urlskip) send a page address that only
// forwards, under the page's shields; "" to load it as it is.
std::string skip_target(const PublishedSettings& settings, EngineSlot& engine, std::string_view url);

inline constexpr int kBlockedStatus = 403;
inline constexpr std::string_view kBlockedReason = "Blocked";
inline constexpr std::string_view kGpcHeader = "Sec-GPC";
inline constexpr std::string_view kGpcValue = "1";

// The request handler's decision: data: and blob: go untouched; a blocked
// request gets no header; others get the header when send_gpc is on and the
// address is http(s) and not internal, and go to the address without the
// lists' parameters when some rule takes one.
RequestVerdict request_filter(const PublishedSettings& settings, EngineSlot& engine,
                              std::string_view uri, std::string_view source, ResourceType type,
                              std::string_view method = {});

// Where a request comes from. The tab's page decides the shields (a user's
// switch for a site covers the frames in its pages); the frame that made the
// request decides which rules apply ($domain=, party, its own exceptions),
// with the page-level exceptions of the documents around it.
struct RequestFrom {
  std::string_view page;        // the tab's page; "" : the request's own address
  std::string_view frame;       // the frame's address; "" : the page itself
  std::uint8_t enclosing = 0;   // PageException bits of the documents around the frame
};
RequestVerdict request_filter(const PublishedSettings& settings, EngineSlot& engine, std::string_view uri,
                              const RequestFrom& from, ResourceType type, std::string_view method = {});

}  // namespace tovra::blocker
