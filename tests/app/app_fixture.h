#pragma once
// Recording fakes of the window, webviews, desktop and proxy, and a fixture
// that runs the real handler over them with a fake clock and a fresh data dir.
#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "data/bookmark_import.h"
#include <functional>
#include "core/clock.h"
#include "core/json.h"
#include "core/vault.h"
#include "data/data_store.h"
#include "settings/settings.h"
#include "ui/page_server.h"
#include "support/job_limits_fake.h"
#include "support/memory_protector.h"

namespace tovra {
// Plan steps as failures show them: "unload tab 3 (trace)". Inline: the
// governor tests use this header without the fixture's source.
inline void PrintTo(const TabStep& step, std::ostream* os) {
  static constexpr const char* kNames[] = {"sleep", "sleep open", "wake", "unload", "start asleep time"};
  *os << kNames[static_cast<int>(step.change)] << " tab " << step.tab_id;
  if (!step.trace.empty()) *os << " (" << step.trace << ")";
}
}  // namespace tovra

namespace tovra::testing {

// Everything the handler did to one webview; outlives the webview itself.
struct ViewRecord {
  WebviewOptions options;
  std::string url;  // what current_url() answers
  std::string html;
  std::vector<std::string> navigations;
  std::vector<std::string> scripts;
  std::vector<std::string> init_scripts;
  Rect bounds;
  bool visible = false;
  bool closed = false;
  bool muted = false;
  bool memory_low = false;
  bool audio = false;  // what playing_audio() answers
  double zoom = 1.0;
  std::uint32_t background = 0;
  ColorScheme scheme = ColorScheme::kAuto;
  std::vector<std::pair<std::uint64_t, bool>> permission_answers;  // request id, allowed
  std::vector<bool> page_fullscreen;  // each answer to the page's full-screen requests
  // The back and forward list the page reports, and each list it was given.
  std::string history;
  std::vector<std::string> restored;
  int focus_count = 0, reloads = 0, hard_reloads = 0, devtools = 0, resumes = 0, suspends = 0, prints = 0;
  std::vector<PageAction> actions;

  // Scripts that start with `prefix`.
  std::vector<std::string> scripts_with(const std::string& prefix) const;
};

class FakeWebview final : public Webview {
 public:
  explicit FakeWebview(std::shared_ptr<ViewRecord> r) : r_(std::move(r)) {}
  void navigate(const std::string& url) override { r_->url = url; r_->navigations.push_back(url); }
  void load_html(const std::string& html) override { r_->html = html; }
  void reload() override { ++r_->reloads; }
  void hard_reload() override { ++r_->hard_reloads; }
  void run_script(const std::string& js) override { r_->scripts.push_back(js); }
  void set_bounds(const Rect& r) override { r_->bounds = r; }
  void set_visible(bool v) override { r_->visible = v; }
  void focus() override { ++r_->focus_count; }
  void set_zoom(double f) override { r_->zoom = f; }
  void set_background(std::uint32_t rgb) override { r_->background = rgb; }
  void set_muted(bool m) override { r_->muted = m; }
  bool playing_audio() const override { return r_->audio; }
  void suspend() override { ++r_->suspends; }
  void resume() override { ++r_->resumes; }
  void set_memory_low(bool low) override { r_->memory_low = low; }
  int add_init_script(const std::string& js) override {
    r_->init_scripts.push_back(js);
    return static_cast<int>(r_->init_scripts.size());
  }
  void remove_init_script(int) override {}
  void open_devtools() override { ++r_->devtools; }
  void set_color_scheme(ColorScheme s) override { r_->scheme = s; }
  std::string current_url() const override { return r_->url; }
  void print() override { ++r_->prints; }
  void page_action(PageAction a) override { r_->actions.push_back(a); }
  std::string history_state() const override { return r_->history; }
  // A list that starts with "bad" is one the backend refuses.
  bool restore_history(const std::string& state) override {
    if (state.starts_with("bad")) return false;
    r_->restored.push_back(state);
    r_->history = state;
    return true;
  }
  void answer_permission(std::uint64_t id, bool allow) override { r_->permission_answers.emplace_back(id, allow); }
  void set_page_fullscreen(bool on) override { r_->page_fullscreen.push_back(on); }
  void close() override { r_->closed = true; }

 private:
  std::shared_ptr<ViewRecord> r_;
};

class FakeFactory final : public WebviewFactory {
 public:
  std::unique_ptr<Webview> create(const WebviewOptions& o) override;
  // Records of every webview made, in creation order.
  std::vector<std::shared_ptr<ViewRecord>> made;
  bool fail_popups = false;
  bool fail_side_panel = false;

  std::shared_ptr<ViewRecord> last(WebviewKind kind) const;
  std::shared_ptr<ViewRecord> for_tab(std::uint64_t id) const;  // the newest for that tab
  int count(WebviewKind kind) const;
};

class FakeWindow final : public Window {
 public:
  void minimize() override { ++minimizes; }
  void toggle_maximize() override { ++max_toggles; }
  void start_drag() override { ++drags; }
  void set_fullscreen(bool on) override { full = on; }
  bool fullscreen() const override { return full; }
  bool maximized() const override { return max; }
  bool minimized() const override { return mini; }
  int client_width() const override { return width; }
  int client_height() const override { return height; }
  double scale() const override { return 1.0; }
  void raise() override {}
  void close() override {}

  int width = 1280, height = 800;
  bool full = false, max = false, mini = false;
  int minimizes = 0, max_toggles = 0, drags = 0;
};

class FakeDesktop final : public Desktop {
 public:
  void show_in_folder(const std::string& p) override { shown.push_back(p); }
  void open_file(const std::string& p) override { opened.push_back(p); }
  std::string pick_file() override { return file; }
  std::string pick_folder() override { return folder; }
  std::string pick_save_file(const std::string& name) override {
    save_names.push_back(name);
    return save_to;
  }
  std::vector<std::string> shown, opened, save_names;
  std::string file, folder, save_to;
};

class QueueProxy final : public EventProxy {
 public:
  void post(AppEvent e) override { events.push_back(std::move(e)); }
  std::deque<AppEvent> events;
};

// Every service the handler calls, as one recording fake: each member that a
// test sets decides what the call does; unset ones answer "nothing happened".
struct FakeServices final : ContentFilter,
                            TabGovernor,
                            ResourceMonitor,
                            Updater,
                            SystemIntegration,
                            BookmarkImporter,
                            ExtensionHost,
                            DownloadControl,
                            SiteDataControl {
  std::function<GovernorPlan(const AppState&)> governor_pass_fn;
  std::function<TabPlan(const AppState&, std::size_t)> on_tab_hidden_fn;
  std::function<MonitorPlan(const AppState&, std::uint32_t)> monitor_tick_pass_fn;
  std::function<void(Webview&, std::uint64_t, std::string_view)> content_created;
  std::function<void(Webview&, std::string_view)> load_finished;
  std::function<void(std::string_view)> allow_http_host;
  std::function<std::optional<std::string>()> ready_update_version;
  std::function<void()> check_for_update;
  std::function<Status()> apply_update, install_fn, default_browser, start_wipe_fn;
  std::function<Result<std::vector<ImportCandidate>>(const std::string&)> import_fn;
  std::function<Status(const std::string&)> load_extension;
  std::function<void(const std::string&)> remove_extensions_named;
  std::vector<std::string> cancelled_downloads, paused_downloads, resumed_downloads, retried_downloads;
  std::vector<std::int64_t> cookies_cleared_since;
  int cache_clears = 0;
  int engine_reloads = 0;
  UpdateStatusView update_status;  // what status() answers

  // ContentFilter
  void on_content_webview(std::uint64_t id, Webview& v, std::string_view a) override {
    if (content_created) content_created(v, id, a);
  }
  void on_load_finished(Webview& v, std::string_view u) override {
    if (load_finished) load_finished(v, u);
  }
  void allow_http(std::string_view h) override {
    if (allow_http_host) allow_http_host(h);
  }
  void reload_engine() override { ++engine_reloads; }
  // TabGovernor and ResourceMonitor
  bool available() const override { return true; }
  GovernorPlan governor_pass(const AppState& s) override {
    return governor_pass_fn ? governor_pass_fn(s) : GovernorPlan{};
  }
  TabPlan on_tab_hidden(const AppState& s, std::size_t i) override {
    return on_tab_hidden_fn ? on_tab_hidden_fn(s, i) : TabPlan{};
  }
  MonitorPlan monitor_tick_pass(const AppState& s, std::uint32_t mb) override {
    return monitor_tick_pass_fn ? monitor_tick_pass_fn(s, mb) : MonitorPlan{};
  }
  const ResourceFigures& figures() const override { return figures_; }
  // Updater
  UpdateStatusView status() const override { return update_status; }
  std::optional<std::string> ready_version() const override {
    return ready_update_version ? ready_update_version() : std::nullopt;
  }
  void check_now() override {
    if (check_for_update) check_for_update();
  }
  Status apply() override { return apply_update ? apply_update() : Status::unavailable("fake"); }
  bool install_pending(const std::string&) override { return false; }
  void remove_previous_exe() override {}
  // SystemIntegration
  SystemFeatures features() const override { return {true, true, true}; }
  bool installed() const override { return false; }
  Status install() override { return install_fn ? install_fn() : Status::unavailable("fake"); }
  Status make_default_browser() override {
    return default_browser ? default_browser() : Status::unavailable("fake");
  }
  Status start_wipe(const std::string&) override {
    return start_wipe_fn ? start_wipe_fn() : Status::unavailable("fake");
  }
  Status wipe(const std::string&, std::uint32_t) override { return Status::unavailable("fake"); }
  Status register_browser() override { return Status::unavailable("fake"); }
  Status unregister_browser() override { return Status::unavailable("fake"); }
  Status uninstall() override { return Status::unavailable("fake"); }
  // BookmarkImporter
  std::vector<std::string> importable() const override { return {}; }
  Result<std::vector<ImportCandidate>> read(const std::string& b) override {
    return import_fn ? import_fn(b) : Status::unavailable("fake");
  }
  // ExtensionHost
  Status load(const std::string& f) override {
    return load_extension ? load_extension(f) : Status::unavailable("fake");
  }
  void remove_named(const std::string& n) override {
    if (remove_extensions_named) remove_extensions_named(n);
  }

  // DownloadControl
  void cancel(const std::string& path) override { cancelled_downloads.push_back(path); }
  void pause(const std::string& path) override { paused_downloads.push_back(path); }
  void resume(const std::string& path) override { resumed_downloads.push_back(path); }
  bool retry(const std::string& url) override {
    retried_downloads.push_back(url);
    return true;
  }
  // SiteDataControl
  void clear_cookies(std::int64_t since) override { cookies_cleared_since.push_back(since); }
  void clear_cache() override { ++cache_clears; }

  AppServices services() {
    return AppServices{{*this, *this, *this, *this, *this, *this, *this, *this}, *this};
  }

 private:
  ResourceFigures figures_;
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the handler (with `hooks`, `start_url`, `start_urls` as set) and starts it.
  void start();
  // Handles the event, then every event the handler posted meanwhile.
  void send(const AppEvent& e);
  void tb(const std::string& json) { send(AppEvent::toolbar_message(json)); }
  // A command from the program itself (as the scripted runs send them): no
  // page's list limits it.
  void program(const std::string& json) { send(AppEvent::program_message(json)); }
  // A message from the open popup, whatever kind it is.
  void popup_says(const std::string& json) { send(AppEvent::page_message(json)); }
  void key(const std::string& code) { send(AppEvent::key(code)); }
  // Opens `n` tabs on http://site<i>.test/ and finishes their loads.
  void open_sites(int n);
  void set(const char* key, const json::Json& v) { settings->set_setting(key, v); }

  const AppState& st() const { return app->state(); }
  std::vector<std::string> urls() const;
  std::size_t active() const { return st().active.value_or(999); }
  std::uint64_t id_at(std::size_t i) const { return st().tabs.at(i).id; }
  std::shared_ptr<ViewRecord> toolbar() const { return factory.last(WebviewKind::kToolbar); }
  std::shared_ptr<ViewRecord> popup() const;  // the open popup's record, or null
  int pushes() const;  // setState scripts sent to the toolbar so far
  json::Json snapshot() const;  // the last one
  std::optional<std::string> saved_session();
  std::string path(const char* name) const;
  // Sends the trace to `trace_file` until the test ends.
  void capture_trace();

  std::string dir;
  std::string trace_file;  // set by capture_trace
  FakeClock clock{1'000'000, 1'700'000'000};
  MemoryProtector protector;
  std::unique_ptr<Vault> vault;
  RecordingJobLimits job_limits;
  std::unique_ptr<SettingsStore> settings;
  std::unique_ptr<DataStore> data;
  FakeWindow window;
  FakeFactory factory;
  FakeDesktop desktop;
  QueueProxy proxy;
  LoopCounters counters;
  FakeServices hooks;
  std::optional<std::string> start_url;
  std::optional<std::vector<std::string>> start_urls;
  bool test_js_allowed = false;
  std::function<void(std::function<void()>)> background;  // empty: slow work runs at once
  std::unique_ptr<App> app;
};

}  // namespace tovra::testing
