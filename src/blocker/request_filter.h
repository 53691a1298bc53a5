#pragma once
// The per-request decision for content tabs and the privacy header.
#include <cstdint>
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

// The web resource contexts of the request handler, numbered as the
// browser-side host reports them. Sub-frames are told apart from top-level
// documents (the filter syntax calls them "subdocument").
enum ResourceContext : int {
  kContextDocument = 1,
  kContextStylesheet = 2,
  kContextImage = 3,
  kContextMedia = 4,
  kContextFont = 5,
  kContextScript = 6,
  kContextXhr = 7,
  kContextFetch = 8,
  kContextTextTrack = 9,
  kContextEventSource = 10,
  kContextWebsocket = 11,
  kContextManifest = 12,
  kContextSignedExchange = 13,
  kContextPing = 14,
  kContextSubFrame = 100,
};

// The engine's request type for a context; every unknown value is "other".
RequestType resource_type(int context);

// True when some entry covers `site` by site_list_covers, with registrable
// domains from the public suffix list: an entry covers its own host and the
// hosts below it within the same registrable domain.
bool in_site_list(const std::vector<std::string>& list, std::string_view site);
bool in_site_list(const PublishedSettings& s, SiteList which, std::string_view site);

// Whether a content tab's request is blocked. `source` is the tab's current
// address (empty when it cannot be read). Loop thread (it asks the slot's matcher).
bool should_block(const PublishedSettings& settings, EngineSlot& engine,
                  std::string_view uri, std::string_view source, int context);

inline constexpr int kBlockedStatus = 403;
inline constexpr std::string_view kBlockedReason = "Blocked";
inline constexpr std::string_view kGpcHeader = "Sec-GPC";
inline constexpr std::string_view kGpcValue = "1";

// The request handler's decision: data: and blob: go untouched; a blocked
// request gets no header; others get the header when send_gpc is on and the
// address is http(s) and not internal.
RequestVerdict request_filter(const PublishedSettings& settings, EngineSlot& engine,
                              std::string_view uri, std::string_view source, int context);

}  // namespace tovra::blocker
