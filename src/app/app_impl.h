#pragma once
// The handler's dispatcher, shared by app.cpp, events.cpp, messages.cpp and
// keys.cpp only. It owns the owners below and the per-event tail; the state
// itself is changed by the owners.
// Thread: the loop only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/commands.h"
#include "app/frame.h"
#include "app/governor_link.h"
#include "app/page_commands.h"
#include "app/password_offers.h"
#include "app/permission_prompts.h"
#include "app/popups.h"
#include "app/saving.h"
#include "app/tab_strip.h"
#include "app/toolbar_sync.h"
#include "core/json.h"

namespace tovra {

struct App::Impl {
  explicit Impl(AppDeps deps);

  AppDeps d;
  AppState s;
  Frame frame{d, s};
  Saver saver{d, s};
  ToolbarSync sync{d, s, frame, saver};
  TabStrip tabs{d, s, frame, saver};
  GovernorLink governor{d, s, tabs};
  PopupController popups{d, s, frame};
  PageCommands pages{d, s, tabs, popups};
  PermissionPrompts permissions{s, d.window, popups};
  PasswordOffers logins{s, d.window, d.data, popups};

  // What the tail compares and applies once the event is handled.
  struct EventScope {
    std::vector<std::uint64_t> tab_ids;
    std::optional<std::uint64_t> active;
    bool fullscreen = false;
    bool bars_shown = false;
    // What the popups hang from: the toolbar's height and the side panel.
    int toolbar_height = 0;
    bool side_panel = false;
    std::uint64_t popup_opened = 0;
    // A command that ran declared that the open popup closes.
    bool close_popup = false;
    // The event's changes may wait for a push put off (counts that change often).
    bool push_later = false;
    // A tab to close once the handler is done ("close", Ctrl+W).
    std::optional<std::uint64_t> close_tab;
    // The tab whose internal page sent the message being handled; 0 for any other sender.
    std::uint64_t from_tab = 0;
  };
  EventScope scope;

  // ---- app.cpp: loop, tail, deadlines, exit
  void start();
  void handle(const AppEvent& e);
  void begin_event();
  void finish_event();
  void on_deadline();
  void on_resized();
  void on_close_requested();
  void on_loop_destroyed();
  std::optional<std::int64_t> next_deadline() const;
  void restore_session();

  // ---- events.cpp: the AppEvent kinds other than messages and keys
  void dispatch(const AppEvent& e);
  void on_title(std::uint64_t id, const std::string& title);
  void on_navigation(std::uint64_t id, const std::string& url, bool starting, bool error_page);
  void on_icon(std::uint64_t id, const std::string& url);
  void on_page_focused(std::uint64_t id);
  void on_blocked(std::uint64_t id);
  void on_monitor_tick(std::uint32_t mb);
  void on_download_changed(bool started);

  // ---- messages.cpp: who sent a message, whether it may, and the dispatch
  void on_page_message(std::uint64_t tab_id, const std::string& text, const std::string& sender_url);
  void on_message(Sender from, const std::string& text);
  // Checks a code against the accepted list and queues it as a Key event.
  void dispatch_key(std::string_view code);

  // ---- message_handlers.cpp: one handler per Command
  using Handler = void (Impl::*)(const json::Json&);
  static Handler handler_of(Command c);
  void cmd_find_result(const json::Json& m);
  void cmd_window(const json::Json& m);
  void cmd_new_tab(const json::Json& m);
  void cmd_key(const json::Json& m);
  void cmd_select_tab(const json::Json& m);
  void cmd_navigate(const json::Json& m);
  void cmd_back(const json::Json& m);
  void cmd_forward(const json::Json& m);
  void cmd_reload(const json::Json& m);
  void cmd_open_tab(const json::Json& m);
  void cmd_toggle_panel(const json::Json& m);
  void cmd_toggle_group_collapsed(const json::Json& m);
  void cmd_edit_group(const json::Json& m);
  void cmd_tab_menu(const json::Json& m);
  void cmd_close_tab(const json::Json& m);
  void cmd_suggest(const json::Json& m);
  void cmd_add_engine(const json::Json& m);
  void cmd_edit_bookmark(const json::Json& m);
  void cmd_bookmark_folder(const json::Json& m);
  void cmd_move_bookmark(const json::Json& m);
  void cmd_bar_bookmark(const json::Json& m);
  void cmd_open_bookmark_editor(const json::Json& m);
  void cmd_remove_engine(const json::Json& m);
  void cmd_move_suggestion(const json::Json& m);
  void cmd_close_popup(const json::Json& m);
  void cmd_open_settings(const json::Json& m);
  void cmd_dismiss_update(const json::Json& m);
  void cmd_restore_session(const json::Json& m);
  void cmd_move_tab(const json::Json& m);
  void cmd_tab_action(const json::Json& m);
  void cmd_go(const json::Json& m);
  void cmd_set_setting(const json::Json& m);
  void cmd_find(const json::Json& m);
  void cmd_site_choice(const json::Json& m);
  void cmd_menu_item(const json::Json& m);
  void cmd_group_action(const json::Json& m);
  void cmd_remove_extension(const json::Json& m);
  void cmd_add_extension(const json::Json& m);
  void cmd_import_bookmarks(const json::Json& m);
  void cmd_allow_plain_http(const json::Json& m);
  void cmd_fit_popup(const json::Json& m);
  void cmd_delete_bookmark(const json::Json& m);
  void cmd_delete_visit(const json::Json& m);
  void cmd_clear_history(const json::Json& m);
  void cmd_clear_downloads(const json::Json& m);
  void cmd_show_file(const json::Json& m);
  void cmd_cancel_download(const json::Json& m);
  void cmd_open_private(const json::Json& m);
  void cmd_install(const json::Json& m);
  void cmd_install_update(const json::Json& m);
  void cmd_check_update(const json::Json& m);
  void cmd_make_default_browser(const json::Json& m);
  void cmd_test_script(const json::Json& m);
  void cmd_permission_answer(const json::Json& m);
  void cmd_password_answer(const json::Json& m);
  // ---- browsing_data.cpp: one download's actions, clearing data now, dropped links
  void cmd_download_action(const json::Json& m);
  void cmd_clear_data(const json::Json& m);
  void cmd_drop_link(const json::Json& m);
  // ---- context_menus.cpp: a page's context menu and the blocked popups' sign
  void on_context_menu(const event::ContextMenu& m);
  void cmd_blocked_popup_choice(const json::Json& m);
  void cmd_context_choice(const json::Json& m);
  // ---- password_commands.cpp: the settings page's saved passwords
  void cmd_show_password(const json::Json& m);
  void cmd_delete_password(const json::Json& m);
  void cmd_delete_all_passwords(const json::Json& m);
  void cmd_ask_again_for_site(const json::Json& m);
  void cmd_export_passwords(const json::Json& m);
  void cmd_import_passwords(const json::Json& m);
  // Calls pwReply(reply) in the page that sent the message being handled,
  // while that tab still shows the settings page; nowhere else.
  void answer_settings_page(const json::Json& reply);
  // Adds another browser's bookmarks off the loop and publishes how many were new.
  void import_bookmarks(const std::string& browser);
  void install_update();

  // ---- keys.cpp: key commands
  void on_key(const std::string& code);
};

// Member readers with the message rules: another type counts as missing.
std::string msg_string(const json::Json& m, const char* key);
bool msg_bool(const json::Json& m, const char* key);
std::uint64_t msg_u64(const json::Json& m, const char* key);  // missing or negative: 0
double msg_number(const json::Json& m, const char* key);      // ints or floats

}  // namespace tovra
