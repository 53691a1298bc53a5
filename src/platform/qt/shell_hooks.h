#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "api/webview.h"
#include "blocker/navigation.h"
#include "blocker/permissions.h"
#include "blocker/request_filter.h"
#include "data/data_store.h"

// What the webview layer asks of the rest of the program, in plain types so
// the filters and stores never see the engine. Numbers follow the program's
// own tables (resource contexts, web error statuses, permission kinds), which
// the functions below translate from the engine's.
namespace tovra::qt {

// One network request of a page in a content tab.
struct RequestFacts {
  std::uint64_t tab_id = 0;
  std::string url;     // program form
  std::string source;  // the tab's current address, "" when unknown
  int context = 0;     // web resource context (document 1 ... ping 14, sub-frame 100)
};

// What the webview layer asks of the program. Every call runs on the GUI
// thread. Implemented by the shell over the program's blocker and data store.
class ShellHooks {
 public:
  virtual ~ShellHooks() = default;
  virtual blocker::RequestVerdict request(const RequestFacts& facts) = 0;
  // A top-level navigation about to start in a content tab; may register the
  // tab's site scripts on `view` before deciding. `redirect`: the server
  // answered the tab's previous navigation with this address.
  virtual blocker::NavigationDecision navigation(Webview& view, std::uint64_t tab_id,
                                                 const std::string& url, bool is_private, bool redirect) = 0;
  // A load failed with one of the statuses of web_error_status(): the address
  // to send the tab to instead, or nothing.
  virtual std::optional<std::string> navigation_failed(std::uint64_t tab_id, int status,
                                                       const std::string& url) = 0;
  // `kind` as blocker::PermissionKind numbers it.
  virtual blocker::PermissionDecision permission(const std::string& origin, int kind) = 0;
  // A content webview is being closed (its tab's scripts go with it).
  virtual void webview_closed(std::uint64_t tab_id) = 0;
  // Downloads of non-private tabs only.
  virtual void download_started(const std::string& url, const std::string& path) = 0;
  // Progress and the end name a download by the path it started with.
  // `total` 0: the size is not known.
  virtual void download_progress(const std::string& path, std::uint64_t received, std::uint64_t total) = 0;
  virtual void download_finished(const std::string& path, const std::string& final_path, DownloadEnd end,
                                 std::uint64_t bytes) = 0;
};

// The web error status for a Chromium network error code, for the failures
// that may mean an upgraded host refuses https: the certificate errors (1 to
// 5), connection aborted (9), reset (10) and cannot connect (12). Nothing
// for every other failure: the engine's own error page stays.
std::optional<int> web_error_status(int net_error);

// The web resource context for the engine's resource type number
// (QWebEngineUrlRequestInfo::ResourceType); 0 ("other") when none fits.
int web_resource_context(int engine_resource_type);

}  // namespace tovra::qt
