// One handler per command our pages send. Each only changes state: the tail
// (App::Impl::finish_event) closes the popup and updates the toolbar.
#include <algorithm>
#include <array>

#include "app/app_impl.h"
#include "app/frame_cap.h"
#include "core/internal_urls.h"
#include "core/trace.h"
#include "data/data_store.h"
#include "settings/settings.h"
#include "ui/address_bar.h"
#include "ui/keys.h"

namespace tovra {

using json::Json;

namespace {

// Clamps a client coordinate sent by a page into int range.
int coord(double v) { return static_cast<int>(std::clamp(v, -1e6, 1e6)); }

using Impl = App::Impl;
using C = Command;

struct HandlerRow {
  Command command;
  Impl::Handler handler;
};

constexpr HandlerRow kHandlers[] = {
    {C::kFindResult, &Impl::cmd_find_result},
    {C::kWindow, &Impl::cmd_window},
    {C::kNewTab, &Impl::cmd_new_tab},
    {C::kKey, &Impl::cmd_key},
    {C::kSelectTab, &Impl::cmd_select_tab},
    {C::kNavigate, &Impl::cmd_navigate},
    {C::kBack, &Impl::cmd_back},
    {C::kForward, &Impl::cmd_forward},
    {C::kReload, &Impl::cmd_reload},
    {C::kOpenTab, &Impl::cmd_open_tab},
    {C::kTogglePanel, &Impl::cmd_toggle_panel},
    {C::kToggleGroupCollapsed, &Impl::cmd_toggle_group_collapsed},
    {C::kEditGroup, &Impl::cmd_edit_group},
    {C::kTabMenu, &Impl::cmd_tab_menu},
    {C::kCloseTab, &Impl::cmd_close_tab},
    {C::kSuggest, &Impl::cmd_suggest},
    {C::kMoveSuggestion, &Impl::cmd_move_suggestion},
    {C::kClosePopup, &Impl::cmd_close_popup},
    {C::kOpenSettings, &Impl::cmd_open_settings},
    {C::kDismissUpdate, &Impl::cmd_dismiss_update},
    {C::kRestoreSession, &Impl::cmd_restore_session},
    {C::kMoveTab, &Impl::cmd_move_tab},
    {C::kTabAction, &Impl::cmd_tab_action},
    {C::kGo, &Impl::cmd_go},
    {C::kSetSetting, &Impl::cmd_set_setting},
    {C::kFind, &Impl::cmd_find},
    {C::kSiteChoice, &Impl::cmd_site_choice},
    {C::kMenuItem, &Impl::cmd_menu_item},
    {C::kGroupAction, &Impl::cmd_group_action},
    {C::kRemoveExtension, &Impl::cmd_remove_extension},
    {C::kAddExtension, &Impl::cmd_add_extension},
    {C::kImportBookmarks, &Impl::cmd_import_bookmarks},
    {C::kAllowPlainHttp, &Impl::cmd_allow_plain_http},
    {C::kFitPopup, &Impl::cmd_fit_popup},
    {C::kDeleteBookmark, &Impl::cmd_delete_bookmark},
    {C::kDeleteVisit, &Impl::cmd_delete_visit},
    {C::kClearHistory, &Impl::cmd_clear_history},
    {C::kClearDownloads, &Impl::cmd_clear_downloads},
    {C::kShowFile, &Impl::cmd_show_file},
    {C::kCancelDownload, &Impl::cmd_cancel_download},
    {C::kOpenPrivate, &Impl::cmd_open_private},
    {C::kInstall, &Impl::cmd_install},
    {C::kInstallUpdate, &Impl::cmd_install_update},
    {C::kCheckUpdate, &Impl::cmd_check_update},
    {C::kMakeDefaultBrowser, &Impl::cmd_make_default_browser},
    {C::kTestScript, &Impl::cmd_test_script},
    {C::kPermissionAnswer, &Impl::cmd_permission_answer},
    {C::kAddEngine, &Impl::cmd_add_engine},
    {C::kRemoveEngine, &Impl::cmd_remove_engine},
    {C::kEditBookmark, &Impl::cmd_edit_bookmark},
    {C::kBookmarkFolder, &Impl::cmd_bookmark_folder},
    {C::kMoveBookmark, &Impl::cmd_move_bookmark},
    {C::kBarBookmark, &Impl::cmd_bar_bookmark},
    {C::kOpenBookmarkEditor, &Impl::cmd_open_bookmark_editor},
    {C::kDownloadAction, &Impl::cmd_download_action},
    {C::kClearData, &Impl::cmd_clear_data},
    {C::kDropLink, &Impl::cmd_drop_link},
    {C::kBlockedPopupChoice, &Impl::cmd_blocked_popup_choice},
    {C::kContextChoice, &Impl::cmd_context_choice},
    {C::kShowPassword, &Impl::cmd_show_password},
    {C::kDeletePassword, &Impl::cmd_delete_password},
    {C::kDeleteAllPasswords, &Impl::cmd_delete_all_passwords},
    {C::kAskAgainForSite, &Impl::cmd_ask_again_for_site},
    {C::kExportPasswords, &Impl::cmd_export_passwords},
    {C::kImportPasswords, &Impl::cmd_import_passwords},
    {C::kPasswordAnswer, &Impl::cmd_password_answer},
};

constexpr bool handlers_in_enum_order() {
  for (std::size_t i = 0; i < std::size(kHandlers); ++i)
    if (static_cast<std::size_t>(kHandlers[i].command) != i) return false;
  return true;
}
static_assert(handlers_in_enum_order(), "handler_of() indexes the table by the enum");

// The rows of the main menu ("menu", v): what each does and whether the menu
// closes (the zoom buttons keep it open to show the new figure).
struct MenuRow {
  std::string_view verb;
  bool closes_popup;
  void (*run)(Impl&);
};

constexpr MenuRow kMenuRows[] = {
    {"zoomin", false, [](Impl& a) { a.pages.zoom(1, false); }},
    {"zoomout", false, [](Impl& a) { a.pages.zoom(-1, false); }},
    {"zoom0", false, [](Impl& a) { a.pages.zoom(0, false); }},
    {"newtab", true, [](Impl& a) { a.tabs.open_new_tab(a.tabs.new_tab_address(), false); }},
    {"private", true, [](Impl& a) { a.tabs.open_new_tab(std::string(kPrivateStartUrl), true); }},
    {"reopen", true, [](Impl& a) { a.tabs.reopen_closed(); }},
    {"bookmark", true, [](Impl& a) { a.pages.bookmark_active(); }},
    {"bookmarks", true, [](Impl& a) { a.tabs.open_or_switch(std::string(kLibraryPageUrl) + "#bookmarks"); }},
    {"history", true, [](Impl& a) { a.tabs.open_or_switch(std::string(kLibraryPageUrl) + "#history"); }},
    {"downloads", true, [](Impl& a) { a.tabs.open_or_switch(std::string(kLibraryPageUrl) + "#downloads"); }},
    {"find", true, [](Impl& a) { a.popups.toggle("find", 0); }},
    {"bar", true, [](Impl& a) { a.frame.toggle_bookmarks_bar(); }},
    {"print", true, [](Impl& a) { a.pages.print_active(); }},
    {"fullscreen", true, [](Impl& a) { a.frame.toggle_fullscreen(); }},
    {"settings", true, [](Impl& a) { a.tabs.open_or_switch(std::string(kSettingsPageUrl)); }},
    {"shields_settings", true,
     [](Impl& a) { a.tabs.open_or_switch(std::string(kSettingsPageUrl) + "#shields"); }},
    {"update", true, [](Impl& a) { a.install_update(); }},
};

// The rows of the tab menu ("tab", v) on tab `id`; "g0".."g9" are handled apart.
struct TabRow {
  std::string_view verb;
  void (*run)(Impl&, std::uint64_t id);
};

constexpr TabRow kTabRows[] = {
    {"select", [](Impl& a, std::uint64_t id) { a.tabs.select_id(id); }},
    {"reload", [](Impl& a, std::uint64_t id) { a.tabs.reload(id, false); }},
    {"close", [](Impl& a, std::uint64_t id) { a.scope.close_tab = id; }},
    {"dup", [](Impl& a, std::uint64_t id) { a.tabs.duplicate(id); }},
    {"pin", [](Impl& a, std::uint64_t id) { a.tabs.toggle_pin(id); }},
    {"mute", [](Impl& a, std::uint64_t id) { a.tabs.toggle_mute(id); }},
    {"others", [](Impl& a, std::uint64_t id) { a.tabs.close_others(id); }},
    {"right", [](Impl& a, std::uint64_t id) { a.tabs.close_right(id); }},
    {"closegrp",
     [](Impl& a, std::uint64_t id) {
       if (const Tab* t = a.s.find_tab(id); t && t->group != 0) a.tabs.close_group(t->group, false);
     }},
};

// The rows of the group editor ("group", v) for group g.
struct GroupRow {
  std::string_view verb;
  bool closes_popup;
  void (*run)(Impl&, int g, const Json& m);
};

constexpr GroupRow kGroupRows[] = {
    {"name", false, [](Impl& a, int g, const Json& m) { a.tabs.rename_group(g, msg_string(m, "name")); }},
    {"color", true,
     [](Impl& a, int g, const Json& m) {
       const std::uint64_t c = msg_u64(m, "c");
       if (c >= 1 && c <= GroupTable::kCount) a.tabs.recolour_group(g, static_cast<int>(c));
     }},
    {"close", true, [](Impl& a, int g, const Json&) { a.tabs.close_group(g, true); }},
    {"newtab", true, [](Impl& a, int g, const Json&) { a.tabs.new_tab_in_group(g); }},
    {"ungroup", true, [](Impl& a, int g, const Json&) { a.tabs.ungroup(g); }},
};

template <typename Row, std::size_t N>
const Row* row_for(const Row (&rows)[N], std::string_view verb) {
  for (const Row& r : rows)
    if (r.verb == verb) return &r;
  return nullptr;
}

}  // namespace

Impl::Handler Impl::handler_of(Command c) { return kHandlers[static_cast<std::size_t>(c)].handler; }

// ---------------------------------------------------------------- the toolbar's

void Impl::cmd_find_result(const Json& m) {
  popups.show_find_count(static_cast<int>(msg_u64(m, "i")), static_cast<int>(msg_u64(m, "n")));
}

void Impl::cmd_window(const Json& m) {
  const std::string v = msg_string(m, "v");
  if (v == "min") {
    d.window.minimize();
  } else if (v == "max" || v == "toggle") {
    d.window.toggle_maximize();
  } else if (v == "drag") {
    d.window.start_drag();
  } else if (v == "close") {
    saver.save_and_exit();
  }
}

void Impl::cmd_new_tab(const Json&) { tabs.open_new_tab(tabs.new_tab_address(), false); }

void Impl::cmd_key(const Json& m) {
  if (auto code = key_code_for_name(msg_string(m, "k"))) dispatch_key(*code);
}

void Impl::cmd_select_tab(const Json& m) { tabs.select_id(msg_u64(m, "id")); }

void Impl::cmd_navigate(const Json& m) {
  tabs.navigate_active(nav_target(s.suggestions, msg_string(m, "v"), search_choice_of(d.settings.get())));
}

void Impl::cmd_back(const Json&) { pages.run_in_active("history.back()"); }
void Impl::cmd_forward(const Json&) { pages.run_in_active("history.forward()"); }

void Impl::cmd_reload(const Json&) {
  if (auto id = tabs.active_id()) tabs.reload(*id, false);
}

void Impl::cmd_open_tab(const Json& m) { tabs.open_new_tab(msg_string(m, "v"), false); }

void Impl::cmd_toggle_panel(const Json& m) {
  std::string k = msg_string(m, "k");
  if (k != "find" && k != "shields" && k != "downloads" && k != "popups") k = "menu";
  std::uint64_t n = 0;
  if (const Tab* a = s.active_tab())
    if (auto it = s.blocked_counts.find(a->id); it != s.blocked_counts.end()) n = it->second;
  popups.toggle(k, n);
}

void Impl::cmd_toggle_group_collapsed(const Json& m) {
  tabs.toggle_collapse(static_cast<int>(std::min<std::uint64_t>(msg_u64(m, "n"), 7)));
}

void Impl::cmd_edit_group(const Json& m) {
  popups.set_anchor(coord(msg_number(m, "x")), coord(msg_number(m, "y")));
  popups.toggle("group", msg_u64(m, "n"));
}

void Impl::cmd_tab_menu(const Json& m) {
  popups.set_anchor(coord(msg_number(m, "x")), coord(msg_number(m, "y")));
  popups.toggle("tabmenu", msg_u64(m, "id"));
}

void Impl::cmd_close_tab(const Json& m) { scope.close_tab = msg_u64(m, "id"); }
// "ni": the user just deleted text, which a completion must not put back.
void Impl::cmd_suggest(const Json& m) { popups.suggest(msg_string(m, "v"), !json::get_bool(m, "ni").value_or(false)); }
void Impl::cmd_move_suggestion(const Json& m) { popups.move_suggestion(msg_string(m, "k") == "down"); }
void Impl::cmd_close_popup(const Json&) {}  // its row closes the popup
void Impl::cmd_open_settings(const Json&) { tabs.open_or_switch(std::string(kSettingsPageUrl)); }

void Impl::cmd_dismiss_update(const Json&) {
  if (auto v = d.services.updater.ready_version()) s.dismissed_update = *v;
}

void Impl::cmd_restore_session(const Json&) { restore_session(); }
void Impl::cmd_move_tab(const Json& m) { tabs.move_tab(msg_u64(m, "id"), msg_u64(m, "onto")); }

// ---------------------------------------------------------------- popups' and pages'

void Impl::cmd_tab_action(const Json& m) {
  const std::uint64_t id = msg_u64(m, "id");
  if (!s.find_tab(id)) return;
  const std::string v = msg_string(m, "v");
  if (const TabRow* row = row_for(kTabRows, v)) {
    row->run(*this, id);
  } else if (v.size() == 2 && v[0] == 'g' && v[1] >= '0' && v[1] <= '9') {
    if (v[1] == '0')
      tabs.remove_from_group(id);
    else
      tabs.assign_group(id, v[1] - '0');
  }
}

void Impl::cmd_go(const Json& m) {
  tabs.navigate_active(url_for_typed(msg_string(m, "v"), search_choice_of(d.settings.get())));
}

void Impl::cmd_set_setting(const Json& m) {
  auto k = json::get_string(m, "k");
  auto it = m.find("v");
  if (!k || it == m.end() || !(it->is_string() || it->is_boolean() || it->is_number())) return;
  d.settings.set_setting(*k, *it);
  governor.refresh();
  if (*k == "accent") frame.apply_accent();
  if (*k == "theme") frame.apply_theme();
  if (*k == "bookmarks_bar" || *k == "vertical_tabs") frame.sync_side_panel();
  if (*k == "preset" || *k == "eco_mode") {
    const bool cap = d.settings.get().eco_mode;
    for (auto& t : s.tabs)
      if (t.webview) sync_frame_cap(*t.webview, t.frame_cap, cap);
  }
}

void Impl::cmd_find(const Json& m) { pages.find(msg_string(m, "v"), msg_bool(m, "back")); }

void Impl::cmd_site_choice(const Json& m) {
  std::string host = msg_string(m, "host");
  if (host.empty() || host.size() > 255) return;
  for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string k = msg_string(m, "k");
  const bool v = msg_bool(m, "v");
  if (k == "shield") d.settings.set_site_flag(SiteList::kShieldsOff, host, v);
  else if (k == "scripts") d.settings.set_site_flag(SiteList::kScriptsOff, host, v);
  else if (k == "media") d.settings.set_site_flag(SiteList::kAllowMedia, host, v);
  else if (k == "location") d.settings.set_site_flag(SiteList::kAllowLocation, host, v);
  else d.settings.reset_site(host);
  // An open settings page lists the per-site choices; it reads them again.
  for (auto& t : s.tabs) {
    if (t.webview && t.url.rfind(kSettingsPageUrl, 0) == 0)
      t.webview->run_script("typeof load==='function'&&load()");
  }
  if (k == "reset") return;
  if (Tab* a = s.active_tab(); a && a->webview && host_of(a->url) == host) a->webview->reload();
}

void Impl::cmd_menu_item(const Json& m) {
  const MenuRow* row = row_for(kMenuRows, msg_string(m, "v"));
  // A row this menu does not have still ends the menu, as any click in it does.
  scope.close_popup = scope.close_popup || !row || row->closes_popup;
  if (row) row->run(*this);
}

void Impl::cmd_group_action(const Json& m) {
  const std::uint64_t n = msg_u64(m, "n");
  if (n < 1 || n > GroupTable::kCount) return;
  const GroupRow* row = row_for(kGroupRows, msg_string(m, "v"));
  if (!row) return;
  scope.close_popup = scope.close_popup || row->closes_popup;
  row->run(*this, static_cast<int>(n), m);
}

void Impl::cmd_remove_extension(const Json& m) { pages.remove_extension(msg_string(m, "v")); }
void Impl::cmd_add_extension(const Json&) { pages.add_extension(); }

void Impl::cmd_allow_plain_http(const Json& m) {
  const std::string u = msg_string(m, "u");
  if (u.rfind("http://", 0) != 0) return;
  d.services.content.allow_http(parse_url(u).lower_host());
  tabs.navigate_active(u);
}

void Impl::cmd_fit_popup(const Json& m) { popups.fit(msg_string(m, "k"), msg_number(m, "h")); }
void Impl::cmd_open_private(const Json& m) { tabs.open_new_tab(msg_string(m, "v"), true); }

void Impl::cmd_install(const Json&) {
  if (const Status done = d.services.system.install(); done.is_ok())
    saver.save_and_exit();
  else
    trace_status("install", done).ignore_error();
}

void Impl::cmd_install_update(const Json&) { install_update(); }

void Impl::install_update() {
  if (const Status done = d.services.updater.apply(); done.is_ok())
    saver.save_and_exit();
  else
    trace_status("update", done).ignore_error();
}

void Impl::cmd_check_update(const Json&) {
  if (d.services.updater.available()) d.services.updater.check_now();
}

void Impl::cmd_make_default_browser(const Json&) {
  trace_status("default browser", d.services.system.make_default_browser()).ignore_error();
}

void Impl::cmd_test_script(const Json& m) { pages.test_js(msg_string(m, "v")); }

void Impl::cmd_permission_answer(const Json& m) {
  // Only the two buttons answer; anything else leaves the prompt to close
  // unanswered, which refuses.
  const std::string v = msg_string(m, "v");
  if (v == "allow" || v == "block") permissions.answer(msg_u64(m, "n"), v == "allow");
}

void Impl::cmd_password_answer(const Json& m) {
  const std::string v = msg_string(m, "v");
  if (v == "save" || v == "never" || v == "later") logins.answer(msg_u64(m, "n"), v);
}


}  // namespace tovra
