#pragma once
// The program's answers to the shells about pages in content tabs, made by
// the content blocker: request filtering, the navigation rules with the
// tab's site scripts, the not-secure fallback and the permission table.
#include "api/page_policy.h"

namespace tovra {
namespace blocker {
class Blocker;
}

class BlockerPagePolicy final : public PagePolicy {
 public:
  explicit BlockerPagePolicy(blocker::Blocker& blocker) : blocker_(blocker) {}

  RequestVerdict request(const WebRequest& request) override;
  NavigationDecision navigation(std::uint64_t tab_id, std::string_view url, bool is_private,
                                bool redirect = false) override;
  std::optional<std::string> navigation_failed(NavigationError error, std::string_view url) override;
  PermissionDecision permission(std::string_view origin, PermissionKind kind, std::string_view page) override;
  void webview_closed(std::uint64_t tab_id) override;
  std::optional<StandIn> stand_in(std::string_view name) override;
  bool blocks_window(std::string_view url, std::string_view opener) override;
  std::optional<std::string> frame_rules(std::string_view query, std::string_view origin) override;

 private:
  blocker::Blocker& blocker_;
};

}  // namespace tovra
