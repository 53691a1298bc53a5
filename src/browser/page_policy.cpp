#include "browser/page_policy.h"

#include "blocker/blocker.h"

namespace tovra {

RequestVerdict BlockerPagePolicy::request(const WebRequest& r) {
  // A new page is its own first party: the one it replaces has no say over
  // its shields or its rules.
  return blocker_.on_frame_request(r.tab_id, r.url, r.type == ResourceType::kDocument ? r.url : r.first_party,
                                   r.initiator, r.type, r.method);
}

NavigationDecision BlockerPagePolicy::navigation(std::uint64_t tab_id, std::string_view url, bool is_private,
                                                bool redirect) {
  return blocker_.on_navigation_starting(tab_id, url, is_private, redirect);
}

std::optional<std::string> BlockerPagePolicy::navigation_failed(NavigationError error, std::string_view url) {
  return blocker_.on_navigation_failed(error, url);
}

PermissionDecision BlockerPagePolicy::permission(std::string_view origin, PermissionKind kind, std::string_view page) {
  return blocker_.on_permission(origin, kind, page);
}

void BlockerPagePolicy::webview_closed(std::uint64_t tab_id) { blocker_.on_webview_closed(tab_id); }

std::optional<StandIn> BlockerPagePolicy::stand_in(std::string_view name) { return blocker_.stand_in(name); }

bool BlockerPagePolicy::blocks_window(std::string_view url, std::string_view opener) {
  return blocker_.blocks_window(url, opener);
}

std::optional<std::string> BlockerPagePolicy::frame_rules(std::string_view query, std::string_view origin) {
  return blocker_.frame_rules(query, origin);
}

}  // namespace tovra
