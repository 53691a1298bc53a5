#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/webview.h"

// What the webview layer asks of the rest of the program, in plain types so
// the filters and stores never see the engine. Every member may be empty: an
// empty hook lets everything through and records nothing.
namespace tovra::qt {

// One network request of a page in a content tab.
struct RequestFacts {
  std::uint64_t tab_id = 0;
  std::string url;     // program form
  std::string source;  // the tab's current address, "" when unknown
  std::string type;    // "document", "subdocument", "script", "image", ...
};

struct RequestVerdict {
  bool block = false;   // the page sees a failed load; BlockedRequest is posted
  bool send_gpc = false;  // add "Sec-GPC: 1"
};

// A top-level navigation about to start in a content tab.
struct NavigationVerdict {
  bool allow = true;
  // When not allowed: the address to load instead (program form), or empty to
  // simply stay. The layer loads it once the engine has dropped the original.
  std::string instead;
};

enum class Permission { kNotifications, kGeolocation, kMicrophone, kCamera, kCameraAndMicrophone,
                        kMouseLock, kScreenCapture, kScreenAndAudioCapture };

struct ShellHooks {
  std::function<RequestVerdict(const RequestFacts&)> request;
  // May register the tab's site scripts on `view` before deciding.
  std::function<NavigationVerdict(Webview& view, std::uint64_t tab_id, const std::string& url)> navigation;
  // A load failed with a connection or certificate error that may mean an
  // upgraded host refuses https; `current_url` is the tab's address.
  std::function<void(std::uint64_t tab_id, const std::string& current_url)> navigation_failed;
  // Nothing: leave the request undecided (the engine's default, which denies).
  std::function<std::optional<bool>(const std::string& origin, Permission)> permission;
  // Downloads of non-private tabs only.
  std::function<void(const std::string& url, const std::string& path)> download_started;
  std::function<void(const std::string& url, const std::string& path, bool ok)> download_finished;
};

// Chromium network error codes that send an upgraded host to the not-secure
// page: certificate errors, connection aborted, reset, refused or failed.
bool is_fallback_failure(int net_error);

// The request type text the filter expects, from the engine's resource type
// number (QWebEngineUrlRequestInfo::ResourceType).
const char* request_type_text(int engine_resource_type);

}  // namespace tovra::qt
