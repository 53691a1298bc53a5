#pragma once
// What a shell asks of the program about the web pages in its content tabs:
// whether a request goes out, whether a top-level navigation proceeds, where a
// failed load goes instead, whether a permission is granted. A shell
// translates its engine's numbering into the enums below at its own edge, so
// the decisions are made once, Qt-free, and every shell (the Qt one, the
// headless one) reaches the same ones.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

// What a request fetches, as far as filtering cares.
enum class ResourceType {
  kOther,
  kDocument,   // a tab's top-level page
  kSubFrame,   // a frame inside a page
  kStylesheet,
  kScript,
  kImage,
  kFont,
  kMedia,
  kXhr,        // XMLHttpRequest and fetch()
  kWebsocket,
  kPing,
};

// How a load failed. Only the failures that may mean a host refuses https
// are told apart; everything else is kOther.
enum class NavigationError {
  kOther,
  kCertNameMismatch,
  kCertExpired,
  kClientCertRefused,
  kCertRevoked,
  kCertInvalid,  // every other certificate error
  kConnectionAborted,
  kConnectionReset,
  kCannotConnect,
};

enum class PermissionKind {
  kUnknown,
  kMicrophone,
  kCamera,
  kGeolocation,
  kNotifications,
  kOtherSensors,
  kClipboardRead,
  kPointerLock,    // the page hides and captures the mouse pointer
  kScreenCapture,  // the page sees the screen (and hears it, when it asks)
};

enum class PermissionDecision { kUndecided, kAllow, kDeny };

struct RequestVerdict {
  // Refuse the request; only a block that took effect posts BlockedRequest.
  bool block = false;
  // With block: the harmless resource that answers in its place (a stand-in
  // the page's code expects, so the page keeps working), by name; empty:
  // the request fails.
  std::string stand_in;
  // Add "Sec-GPC: 1" to the request.
  bool add_gpc = false;
  // When not empty: send the request to this address instead (the same one
  // without parameters a filter rule takes off); asks for nothing more when
  // it comes back, so it cannot loop.
  std::string redirect;
};

// A stand-in's body, served to the page that asked for what it replaces.
struct StandIn {
  std::string mime;
  std::string body;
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
  // The top-level page the request belongs to, as the engine names it with
  // the request (never the tab's address, which still shows the page being
  // left while a new one loads); "" when unknown, which judges the request
  // as its own page. A tab's own page (kDocument) is always judged as itself.
  std::string_view first_party;
  ResourceType type = ResourceType::kOther;
  std::string_view method = {};  // "GET", "POST", ...; "" when unknown
  // The origin ("scheme://host[:port]") of the document that made the
  // request, which may be a frame inside the page; "" when unknown.
  std::string_view initiator = {};
  std::uint64_t tab_id = 0;  // the content tab it belongs to
};

// Thread: the loop (the GUI thread) only. A tab id is a content tab's.
class PagePolicy {
 public:
  virtual ~PagePolicy() = default;
  virtual RequestVerdict request(const WebRequest& request) = 0;
  // A top-level navigation about to start; may change the site scripts
  // registered in the tab's webview before deciding. `redirect`: the server
  // answered the tab's previous navigation with this address.
  virtual NavigationDecision navigation(std::uint64_t tab_id, std::string_view url, bool is_private,
                                        bool redirect = false) = 0;
  // A top-level load of `url` failed: the address to send the tab to
  // instead, or nothing (the engine's own error page stays).
  virtual std::optional<std::string> navigation_failed(NavigationError error, std::string_view url) = 0;
  // `origin` asks for `kind`, from a frame of the page at `page` ("" when
  // unknown). Undecided is for the shell to settle; a shell with nobody to
  // ask denies it.
  virtual PermissionDecision permission(std::string_view origin, PermissionKind kind, std::string_view page) = 0;
  // The tab's webview is being closed: nothing may use it afterwards.
  virtual void webview_closed(std::uint64_t tab_id) = 0;
  // The stand-in a verdict named; nothing when the lists in use have none
  // of that name (they changed since).
  virtual std::optional<StandIn> stand_in(std::string_view name) = 0;
  // Whether a window (a new tab) that the page at `opener` opens for `url`
  // is refused by the filter lists ($popup) under the opener's shields.
  virtual bool blocks_window(std::string_view url, std::string_view opener) = 0;
  // The answer (JSON) to a frame's content script asking for its hiding and
  // scriptlets; `query` as the script sent it, `origin` the asking
  // document's origin as the engine saw it. Nothing refuses the question.
  virtual std::optional<std::string> frame_rules(std::string_view query, std::string_view origin) {
    (void)query;
    (void)origin;
    return std::nullopt;
  }
};

}  // namespace tovra
