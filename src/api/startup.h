#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/scripted_run.h"

namespace tovra {

class SettingsStore;
class Updater;
class SystemIntegration;
class BookmarkImporter;
class ProcessPlatform;
class ProcessJob;

// Keeps the single-instance lock and the raise listener alive for the
// browser's whole life.
class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
  // `on_raise` runs on a background thread when a second instance asks the
  // running browser to come to the front; the shell marshals it to its GUI thread.
  virtual void set_raise_handler(std::function<void()> on_raise) = 0;
};

// What start-up hands to the browser shell once the process knows it is the
// browser (after the maintenance switches, the wait, the single-instance check
// and the pending-update step).
struct StartupContext {
  std::vector<std::string> args;
  std::optional<std::string> start_url;
  std::string data_dir;
  std::string instance_key;
  std::string exe_path;
  SettingsStore* settings = nullptr;  // owned by main, outlives the shell
  ScriptedPlan plan;                  // the scripted-run variables, parsed
  bool system_dark = true;            // read once; used when theme is "auto"
  bool stats_missing = false;         // "stats.json" absent at start: statistics need a write
  std::string browser_args;           // Chromium arguments shared by every webview
  InstanceGuard* instance = nullptr;  // owned by main
  // The services main chose for this build (it also runs their maintenance
  // switches before any browser exists); owned by main, never null.
  Updater* updater = nullptr;
  SystemIntegration* system = nullptr;
  BookmarkImporter* importer = nullptr;
  // The operating system as the governor reaches it, and the process job
  // made before the settings were first applied; owned by main, never null.
  ProcessPlatform* processes = nullptr;
  ProcessJob* job = nullptr;
};

// The browser itself: window, webviews, engine, threads and the event loop.
// Implemented by the platform shell chosen at build time. Returns the exit code.
int run_browser(StartupContext& ctx);

}  // namespace tovra
