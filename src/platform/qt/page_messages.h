#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "api/events.h"
#include "api/webview.h"

namespace tovra::qt {

// What a text posted by a page through window.ipc becomes, decided by the
// channel it arrived on (the webview's kind and tab) and by whether the page
// that posted it is one of ours at that moment. `ours` must come from the
// engine (the live address and the origin seen by our isolated script), never
// from the text. Nothing: the text is dropped.
//
// Our pages in the toolbar, side panel, popup or a tab post JSON, handed on as
// it is; the handler parses it. Any other page in a tab may only report its
// icon ("icon:" + an http(s) address under 2 048 bytes) or post a known key
// code; web pages in the toolbar or popup are never heard.
// `page_url` (program form) goes with a tab's JSON as the sender's address.
std::optional<AppEvent> event_for_message(WebviewKind kind, std::uint64_t tab_id, bool ours,
                                          std::string_view text, std::string_view page_url);

}  // namespace tovra::qt
