#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "api/events.h"
#include "api/webview.h"
#include "core/clock.h"

namespace tovra {

class SettingsStore;
class DataStore;
class Vault;
struct TabCounters;

// Work that belongs to other subsystems, called where the handler's rules
// place it. Every member may be left empty: an empty hook does nothing (and a
// hook with a result gives the "nothing happened" value noted beside it).
struct AppHooks {
  // Tab sleeping: the next governor deadline (Clock::now_ms scale) or nothing.
  std::function<std::optional<std::int64_t>(AppState&)> governor_pass;
  // A tab just went to the background; it may be put to sleep at once.
  std::function<void(AppState&, std::size_t tab_index)> on_tab_hidden;
  // Memory pressure and game mode; true when it changed something visible.
  std::function<bool(AppState&, std::uint32_t memory_mb)> monitor_tick_pass;
  // Lines handed over by second instances (empty: none).
  std::function<std::vector<std::string>()> read_open_queue;
  std::function<void()> engine_reload;
  // A new content webview exists: add the per-tab init scripts other than the
  // key script (fingerprint protection), before its first navigation.
  std::function<void(Webview&, const Tab&)> content_created;
  // A page load finished in a tab with a webview: cosmetic style, favicon probe.
  std::function<void(Webview&, const std::string& url)> load_finished;
  // "httpok": the user accepted plain http for this lower-cased host.
  std::function<void(const std::string& host)> allow_http_host;
  // The version of a downloaded update when the updater's state is "ready".
  std::function<std::optional<std::string>()> ready_update_version;
  std::function<void()> check_for_update;  // starts a one-shot check thread
  // Nothing on success (the new copy is started; the handler saves and exits),
  // else the error text for the trace.
  std::function<std::optional<std::string>()> apply_update;
  std::function<std::optional<std::string>()> install;
  std::function<void()> register_default_browser;
  // Number of bookmarks added (0 or less: none). The page server keeps it.
  std::function<int(const std::string& browser)> import_bookmarks;
  // Adds an unpacked extension folder to the profile; false on failure.
  std::function<bool(const std::string& folder)> load_extension;
  // Removes every installed extension with this manifest name.
  std::function<void(const std::string& name)> remove_extensions_named;
  // Starts "<exe> --wipe <data_dir> <pid>" outside the job (clear-on-exit).
  std::function<void()> start_wipe;
};

struct AppDeps {
  SettingsStore& settings;
  DataStore& data;  // also holds blocked_total and the statistics-changed flag
  Vault& vault;
  const Clock& clock;
  Window& window;
  WebviewFactory& webviews;
  Desktop& desktop;
  EventProxy& proxy;
  TabCounters& tab_counters;  // published for the page server and the governor
  AppHooks hooks;
  std::string data_dir;
  std::optional<std::string> start_url;
  // TOVRA_START, already split at ",": replaces the session restore.
  std::optional<std::vector<std::string>> start_urls;
  bool system_dark = true;
  std::string exe_path;
  bool test_js_allowed = false;  // "testjs" only when TOVRA_DATA is set
};

// The event handler: owns AppState and changes it only from these calls, all
// made on the main thread in arrival order. It reaches windows and webviews
// only through the interfaces of webview.h.
//
// Message senders: a ToolbarMessage comes from the toolbar or the side panel.
// A PageMessage with tab_id 0 comes from the popup (or the program itself); with
// a tab id it comes from that tab's page, and AppEvent::sender_url should carry
// the address of the page that posted it (when empty, the tab's webview's
// current_url() is used). Internal pages may send JSON; any other page only
// "icon:" reports and known key codes.
class App {
 public:
  explicit App(AppDeps deps);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Creates the toolbar webview (and the side panel when vertical_tabs is on),
  // loads the extensions, then handles {"t":"ready"} to restore the session.
  void start();
  // Dispatch of one event, then the common tail.
  void handle(const AppEvent& e);
  // Timer wake-up: runs every due deadline in order.
  void on_deadline();
  void on_resized();
  void on_close_requested();
  // After the loop has ended: the clear-on-exit step.
  void on_loop_destroyed();

  // The earliest set deadline on the Clock::now_ms scale; nothing: wait without limit.
  std::optional<std::int64_t> next_deadline_ms() const;
  bool exit_requested() const;
  int exit_code() const { return 0; }
  const AppState& state() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovra
