#pragma once
// What a shell asks of the program about the web pages in its content tabs:
// whether a request goes out, whether a top-level navigation proceeds, where a
// failed load goes instead, whether a permission is granted. The decisions
// are made once, Qt-free, and every shell (the Qt one, the headless one)
// reaches the same ones.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

enum class PermissionDecision { kUndecided, kAllow, kDeny };

struct RequestVerdict {
  // Refuse the request; only a block that took effect posts BlockedRequest.
  bool block = false;
  // Add "Sec-GPC: 1" to the request.
  bool add_gpc = false;
};

struct NavigationDecision {
  bool proceed = true;
  // When the navigation is cancelled: the address to load in the same tab
  // instead (posted as NavigateTab by the caller).
  std::string redirect;
};

// One network request of a page in a content tab. Addresses are in the
// program's form.
struct WebRequest {
  std::string_view url;
  // The address of the page the request belongs to; "" when unknown, which
  // judges the request as its own page.
  std::string_view first_party;
  int context = 0;  // web resource context (document 1 ... ping 14, sub-frame 100)
};

// Thread: the loop (the GUI thread) only. A tab id is a content tab's.
class PagePolicy {
 public:
  virtual ~PagePolicy() = default;
  virtual RequestVerdict request(const WebRequest& request) = 0;
  // A top-level navigation about to start; may change the site scripts
  // registered in the tab's webview before deciding.
  virtual NavigationDecision navigation(std::uint64_t tab_id, std::string_view url, bool is_private) = 0;
  // A top-level load of `url` failed: the address to send the tab to
  // instead, or nothing (the engine's own error page stays).
  virtual std::optional<std::string> navigation_failed(int web_error_status, std::string_view url) = 0;
  // `origin` asks for `kind`. Undecided is for the shell to settle; a shell
  // with nobody to ask denies it.
  virtual PermissionDecision permission(std::string_view origin, int kind) = 0;
  // The tab's webview is being closed: nothing may use it afterwards.
  virtual void webview_closed(std::uint64_t tab_id) = 0;
};

}  // namespace tovra
