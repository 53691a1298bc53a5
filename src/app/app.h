#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "api/events.h"
#include "api/services.h"
#include "api/shared_state.h"
#include "api/webview.h"
#include "app/governor.h"
#include "core/clock.h"

namespace tovra {

class SettingsStore;
class DataStore;
class Vault;
class BookmarkImporter;

// The subsystems a shell supplies. Each is a reference: the shell wires a
// real or an explicitly unavailable backend for every one.
struct ShellServices {
  TabGovernor& governor;
  ResourceMonitor& monitor;
  Updater& updater;
  SystemIntegration& system;
  BookmarkImporter& importer;
  ExtensionHost& extensions;
  DownloadControl& downloads;
  SiteDataControl& site_data;
};

// What the handler calls where its rules place them: the shell's services
// and the program's own content filter.
struct AppServices : ShellServices {
  ContentFilter& content;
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
  LoopCounters& counters;  // published for the page server and the governor
  AppServices services;
  std::string data_dir;
  std::optional<std::string> start_url;
  // TOVRA_START, already split at ",": replaces the session restore.
  std::optional<std::vector<std::string>> start_urls;
  bool system_dark = true;
  std::string exe_path;
  bool test_js_allowed = false;  // "testjs" only when TOVRA_TEST_HOOKS=1
  // Runs slow work (reading another browser's bookmarks) off the loop; the
  // job posts its own event when done. Empty: the work runs at once, on the
  // loop (tests). REQUIRES: every job has ended before the data store goes.
  std::function<void(std::function<void()>)> background{};
};

// The event handler: owns AppState and changes it only from these calls, all
// made on the main thread in arrival order. It reaches windows and webviews
// only through the interfaces of webview.h.
//
// Message senders: a ToolbarMessage comes from the toolbar or the side panel.
// A PageMessage with tab_id 0 comes from the open popup, judged as that
// popup's kind; with a tab id it comes from that tab's page, and
// event::PageMessage::sender_url should carry the address of the page that
// posted it (when empty, the tab's webview's current_url() is used). Each of
// our pages may send only the commands in its list (app/commands.h); a
// ProgramMessage is the program's own and may send any. Any other page may
// send only "icon:" reports and known key codes.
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

  // The insides (app_impl.h), named here so the handler's own tables can
  // point at its members; opaque to everyone else.
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tovra
