#pragma once
// The handler's insides, shared by the .cpp files of this folder only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/layout.h"
#include "core/internal_urls.h"
#include "core/json.h"
#include "core/status.h"
#include "core/trace.h"
#include "data/bookmark_import.h"
#include "settings/settings.h"

namespace tovra {

inline constexpr std::int64_t kMaximizePushDelayMs = 40;
inline constexpr std::int64_t kBlockedPushDelayMs = 150;
inline constexpr std::int64_t kSaveDelayMs = 4000;
inline constexpr std::int64_t kPopupReopenGuardMs = 400;
inline constexpr std::size_t kGroupNameMax = 24;
inline constexpr std::uint32_t kSaveFailuresShown = 2;

struct App::Impl {
  explicit Impl(AppDeps deps) : d(std::move(deps)) {}

  AppDeps d;
  AppState s;
  // What the event being handled asked of the common tail.
  bool push_requested = false;
  // Consecutive failed writes of the session, and the last reason.
  std::uint32_t session_failures = 0;
  std::string session_error;
  std::optional<std::uint64_t> close_requested;

  // ---- app.cpp: loop, tail, deadlines, exit
  void start();
  void handle(const AppEvent& e);
  void common_tail();
  void on_deadline();
  void on_resized();
  void on_close_requested();
  void on_loop_destroyed();
  std::optional<std::int64_t> next_deadline() const;

  std::int64_t now() const { return d.clock.now_ms(); }
  Settings settings() const { return d.settings.get(); }
  std::string new_tab_address() const {
    const Settings s = settings();
    return new_tab_url(s.new_tab, s.home);
  }
  bool dark_theme() const;
  ColorScheme color_scheme() const;
  std::uint32_t window_background() const { return dark_theme() ? 0x1B1B1D : 0xE9E8E6; }
  std::uint32_t content_background() const { return dark_theme() ? 0x1B1B1D : 0xFFFFFF; }
  int toolbar_h() const;
  WindowLayout current_layout() const;
  void layout();
  // Creates or removes the side panel to match vertical_tabs, lays out, pushes.
  void sync_side_panel();
  void create_side_panel();
  void push_snapshot();
  void run_in_toolbars(const std::string& js);
  void apply_theme();
  void apply_accent();
  void refresh_governor();
  void save_session();
  // The reason the toolbar shows while saving keeps failing, else "".
  std::string save_error() const;
  // Every exit path: dirty marked, session and local data saved, exit asked.
  void save_and_exit();
  void restore_session();

  // ---- events.cpp: the AppEvent kinds other than messages and keys
  void on_title(std::uint64_t id, const std::string& title);
  void on_navigation(std::uint64_t id, const std::string& url, bool starting, bool error_page = false);
  void on_icon(std::uint64_t id, const std::string& url);
  void on_blocked(std::uint64_t id);
  void on_monitor_tick(std::uint32_t mb);
  void on_download_changed(bool started);

  // ---- tabs.cpp: tab list, selection, closing, moves
  std::size_t create_tab(std::string url, std::string title, bool with_webview, bool is_private);
  void create_webview(Tab& tab);
  void destroy_webview(Tab& tab);
  void select(std::size_t i, std::optional<std::size_t> prev);
  void select(std::size_t i) { select(i, s.active); }
  void open_new_tab(std::string url, bool is_private);
  void on_open_request(const AppEvent& e);
  void open_or_switch(const std::string& url);
  void close_tab(std::uint64_t id);
  // Removes matching tabs without the closed-tab stack; keeps `active` on the
  // same tab when it survives, else nothing.
  void remove_tabs(const std::function<bool(const Tab&)>& pred);
  void keep_active(std::optional<std::uint64_t> active_id);
  std::optional<std::uint64_t> active_id() const;
  void move_tab(std::uint64_t id, std::uint64_t onto);
  void move_active(int dir);
  void toggle_pin(std::uint64_t id);
  void duplicate(std::uint64_t id);
  void close_others(std::uint64_t id);
  void close_right(std::uint64_t id);
  void reopen_closed();
  void navigate_active(const std::string& url);
  void select_relative(int delta);
  void select_position(std::size_t one_based);

  // ---- groups.cpp
  void assign_group(std::uint64_t id, int g);
  void remove_from_group(std::uint64_t id);
  void toggle_collapse(int g);
  void rename_group(int g, std::string_view text);
  void recolour_group(int g, int c);
  void close_group(int g, bool reset_entry);
  void new_tab_in_group(int g);
  void ungroup(int g);
  // Pulls the tabs of each group behind its first tab; the active tab is kept.
  void regroup();

  // ---- messages.cpp: toolbar and page messages
  void on_toolbar_message(const std::string& text);
  void on_page_message(const AppEvent& e);
  void on_page_json(const json::Json& m, const std::string& t);
  void on_tab_message(const json::Json& m);
  void on_menu_message(const std::string& v);
  void on_group_message(const json::Json& m);
  void on_site_message(const json::Json& m);
  void on_set_message(const json::Json& m);
  // Adds another browser's bookmarks and publishes how many were new.
  void import_bookmarks(const std::string& browser);
  // Checks a code against the accepted list and queues it as a Key event.
  void dispatch_key(std::string_view code);
  void key_message(const json::Json& m);

  // ---- keys.cpp: key commands
  void on_key(const std::string& code);
  void toggle_active_bookmark();
  void toggle_bar();

  // ---- popups.cpp
  void open_popup(std::string kind, std::uint64_t n);
  void toggle_popup(const std::string& kind, std::uint64_t n);
  void close_popup();
  // "popsize": the open popup of `kind` measured its content as `height` px.
  void fit_popup(const std::string& kind, double height);
  std::string panel_query(const std::string& kind, std::uint64_t n) const;
  PopupGeometry popup_geometry() const;
  void suggest(const std::string& text);
  void move_suggestion_sel(bool down);
  std::optional<std::string> ready_update() const;

  // ---- page_commands.cpp
  int zoom_step(int a);
  void zoom_key(int a, bool menu_only);
  void find(const std::string& text, bool back);
  void toggle_fullscreen();
  // Writes "n of m" into the find bar, when it is open.
  void show_find_count(int active, int total);
  // In full screen: shows the bars (pointer at the top edge) or hides them again.
  void show_fullscreen_bars(bool shown);
  // A link opened with the middle button or Ctrl: a new tab behind the active one.
  void open_background_tab(const std::string& url, bool is_private);
  void view_source();
  void open_file();
  void show_file(const std::string& path);
  void add_extension();
  void remove_extension(const std::string& folder);
  void load_extensions();
  void run_in_active(const std::string& js);
  void test_js(const std::string& script);
};

// The first `max_chars` UTF-8 characters of `text` (bytes of a broken
// sequence count one each).
std::string utf8_prefix(std::string_view text, std::size_t max_chars);

// Member readers with the message rules: another type counts as missing.
std::string msg_string(const json::Json& m, const char* key);
bool msg_bool(const json::Json& m, const char* key);
std::uint64_t msg_u64(const json::Json& m, const char* key);  // missing or negative: 0
double msg_number(const json::Json& m, const char* key);      // ints or floats

}  // namespace tovra
