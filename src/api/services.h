#pragma once
// The subsystems the event handler and the page server call, one interface
// each. Every backend implements all of its interface: a missing backend does
// not compile. A subsystem this build does not have is an "unavailable"
// implementation that says so through available() / features(), and the pages
// hide or disable what it would drive.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/status.h"

namespace tovra {

class Webview;

// Content blocking as the handler reaches it. Thread: the loop only.
class ContentFilter {
 public:
  virtual ~ContentFilter() = default;
  // A new content webview for a tab, before its first navigation: adds the
  // tab's init scripts (fingerprint protection) and starts its site scripts.
  virtual void on_content_webview(std::uint64_t tab_id, Webview& view, std::string_view address) = 0;
  // A page load finished in a tab that has a webview.
  virtual void on_load_finished(Webview& view, std::string_view url) = 0;
  // "httpok": the user accepted plain http for this lower-cased host.
  virtual void allow_http(std::string_view host) = 0;
  // EngineReload: take the engine the list refresh prepared.
  virtual void reload_engine() = 0;
};

// The updater's status as the state document shows it (a copy).
struct UpdateStatusView {
  std::string state;  // "" is served as "idle"
  std::string version;
  std::string notes;
  std::string error;
  std::uint64_t checked = 0;
};

// Self-update. Thread: the loop, except status() (any thread) and the two
// start-up calls (the main thread before the loop exists).
class Updater {
 public:
  virtual ~Updater() = default;
  virtual bool available() const = 0;
  virtual UpdateStatusView status() const = 0;
  // The version of a downloaded update ready to install, or nothing.
  virtual std::optional<std::string> ready_version() const = 0;
  // Starts a one-shot check in the background and returns at once.
  virtual void check_now() = 0;
  // Ok: the new copy was started and the caller saves and exits.
  virtual Status apply() = 0;
  // Start-up: true when a staged update was started and this process must exit.
  virtual bool install_pending(const std::string& data_dir) = 0;
  // Start-up: removes the copy an applied update left behind.
  virtual void remove_previous_exe() = 0;
};

struct SystemFeatures {
  bool install = false;          // install for this user
  bool default_browser = false;  // register and ask to be the default
  bool wipe = false;             // delete cookies and site data after exit
};

// Installation, registration and the clear-on-exit wipe. Thread: the loop for
// the browser's calls; the maintenance calls run in their own process.
class SystemIntegration {
 public:
  virtual ~SystemIntegration() = default;
  virtual SystemFeatures features() const = 0;
  virtual bool installed() const = 0;
  // Ok: the installed copy was started and the caller saves and exits.
  virtual Status install() = 0;
  virtual Status make_default_browser() = 0;
  // Whether the desktop has this program as its default browser, as last
  // seen (at start-up or by make_default_browser). Any thread.
  virtual bool is_default_browser() const { return false; }
  // After the loop ended: starts the wipe of `data_dir`'s site data, which
  // waits for this process to exit.
  virtual Status start_wipe(const std::string& data_dir) = 0;
  // The maintenance runs ("--wipe", "--register", "--unregister", "--uninstall").
  virtual Status wipe(const std::string& data_dir, std::uint32_t browser_pid) = 0;
  virtual Status register_browser() = 0;
  virtual Status unregister_browser() = 0;
  virtual Status uninstall() = 0;
};

// Unpacked extensions, where the web engine can run them. Thread: the loop.
class ExtensionHost {
 public:
  virtual ~ExtensionHost() = default;
  virtual bool available() const = 0;
  virtual Status load(const std::string& folder) = 0;
  // Removes every installed extension with this manifest name.
  virtual void remove_named(const std::string& name) = 0;
};

// The engine's running downloads, as the downloads popup controls them.
// Thread: the loop only.
class DownloadControl {
 public:
  virtual ~DownloadControl() = default;
  // Stops the running download saving to `path`; its record then ends as
  // cancelled through the usual finish. Nothing for any other path.
  virtual void cancel(const std::string& path) = 0;
  // Pause and resume the running download saving to `path`; nothing for any
  // other path.
  virtual void pause(const std::string& path) { (void)path; }
  virtual void resume(const std::string& path) { (void)path; }
  // Downloads `url` again, as the user's own request. False when this build
  // cannot (no window to download through).
  virtual bool retry(const std::string& url) {
    (void)url;
    return false;
  }
};

// The engine's own stores of what sites keep, cleared at the user's word.
// Thread: the loop.
class SiteDataControl {
 public:
  virtual ~SiteDataControl() = default;
  // Cookies set from `since` (unix seconds) on; 0: every cookie. A cookie
  // whose age this run cannot tell counts as older than it started.
  virtual void clear_cookies(std::int64_t since) = 0;
  // The whole HTTP cache: the engine keeps no age per entry to clear by.
  virtual void clear_cache() = 0;
};

}  // namespace tovra
