#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "api/webview.h"

// What the webview layer asks of the rest of the program, in plain types so
// the filters and stores never see the engine. Numbers follow the program's
// own tables (resource contexts, web error statuses, permission kinds), which
// the functions below translate from the engine's. Every member may be
// empty: an empty hook lets everything through and records nothing.
namespace tovra::qt {

// One network request of a page in a content tab.
struct RequestFacts {
  std::uint64_t tab_id = 0;
  std::string url;     // program form
  std::string source;  // the tab's current address, "" when unknown
  int context = 0;     // web resource context (document 1 ... ping 14, sub-frame 100)
};

struct RequestVerdict {
  bool block = false;     // the page sees a failed load; BlockedRequest is posted
  bool send_gpc = false;  // add "Sec-GPC: 1"
};

// A top-level navigation about to start in a content tab.
struct NavigationVerdict {
  bool allow = true;
  // When not allowed: the address to load in the tab instead (posted as
  // NavigateTab), or empty to stay.
  std::string instead;
};

enum class PermissionAnswer { kUndecided, kAllow, kDeny };

struct ShellHooks {
  std::function<RequestVerdict(const RequestFacts&)> request;
  // May register the tab's site scripts on `view` before deciding.
  std::function<NavigationVerdict(Webview& view, std::uint64_t tab_id, const std::string& url)> navigation;
  // A load failed with one of the web error statuses of web_error_status();
  // the address to send the tab to instead, or nothing.
  std::function<std::optional<std::string>(std::uint64_t tab_id, int status, const std::string& url)>
      navigation_failed;
  // `kind` as permission_kind() gives it.
  std::function<PermissionAnswer(const std::string& origin, int kind)> permission;
  // A content webview is being closed (its tab's scripts go with it).
  std::function<void(std::uint64_t tab_id)> webview_closed;
  // Downloads of non-private tabs only.
  std::function<void(const std::string& url, const std::string& path)> download_started;
  std::function<void(const std::string& url, const std::string& path, bool ok)> download_finished;
};

// The web error status for a Chromium network error code, for the failures
// that may mean an upgraded host refuses https: the certificate errors (1 to
// 5), connection aborted (9), reset (10) and cannot connect (12). Nothing
// for every other failure: the engine's own error page stays.
std::optional<int> web_error_status(int net_error);

// The web resource context for the engine's resource type number
// (QWebEngineUrlRequestInfo::ResourceType); 0 ("other") when none fits.
int web_resource_context(int engine_resource_type);

// Permission kinds: microphone 1, camera 2, location 3, notifications 4, 0
// for anything else. The engine's camera-and-microphone request asks both.
inline constexpr int kPermissionMicrophone = 1;
inline constexpr int kPermissionCamera = 2;
inline constexpr int kPermissionLocation = 3;
inline constexpr int kPermissionNotifications = 4;

}  // namespace tovra::qt
