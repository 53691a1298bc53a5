// Key commands: the short codes that shortcuts, menu rows and pages turn into.
#include "app/app_impl.h"
#include "data/data_store.h"
#include "core/internal_urls.h"

namespace tovra {

void App::Impl::toggle_active_bookmark() {
  const Tab* a = s.active_tab();
  if (!a || a->is_private || is_internal(a->url)) return;
  d.data.toggle_bookmark(a->url, a->title);
}

void App::Impl::toggle_bar() {
  d.settings.toggle_bookmarks_bar();
  sync_side_panel();
}

void App::Impl::on_key(const std::string& code) {
  const std::string lib(kLibraryPageUrl);
  if (code == "t") {
    close_popup();
    open_new_tab(new_tab_address(), false);
  } else if (code == "N") {
    close_popup();
    open_new_tab("about:blank", true);
  } else if (code == "w") {
    if (auto id = active_id()) close_requested = *id;
    push_requested = true;
  } else if (code == "W") {
    save_and_exit();
  } else if (code == "T") {
    close_popup();
    reopen_closed();
    push_requested = true;
  } else if (code == "n" || code == "p") {
    close_popup();
    select_relative(code == "n" ? 1 : -1);
    push_requested = true;
  } else if (code.size() == 2 && code[0] == 'g' && code[1] >= '1' && code[1] <= '9') {
    close_popup();
    select_position(code[1] == '9' ? s.tabs.size() : static_cast<std::size_t>(code[1] - '0'));
    push_requested = true;
  } else if (code == "ml" || code == "mr") {
    move_active(code == "ml" ? -1 : 1);
    push_requested = true;
  } else if (code == "r") {
    if (Tab* a = s.active_tab(); a && a->webview) a->webview->reload();
  } else if (code == "R") {
    if (Tab* a = s.active_tab(); a && a->webview) a->webview->hard_reload();
  } else if (code == "back" || code == "fwd") {
    run_in_active(code == "back" ? "history.back()" : "history.forward()");
  } else if (code == "home") {
    navigate_active(new_tab_address());
  } else if (code == "l") {
    show_fullscreen_bars(true);
    if (s.toolbar) {
      s.toolbar->focus();
      s.toolbar->run_script("focusAddr()");
    }
  } else if (code == "d") {
    toggle_active_bookmark();
    close_popup();
    push_requested = true;
  } else if (code == "f") {
    toggle_popup("find", 0);
  } else if (code == "A") {
    const bool was_search = s.popup.kind == "tabsearch";
    close_popup();
    if (!was_search) open_popup("tabsearch", 0);
  } else if (code == "menu") {
    toggle_popup("menu", 0);
  } else if (code == "dlp") {
    close_popup();
    open_popup("downloads", 0);
  } else if (code == "c") {
    close_popup();
  } else if (code == "h") {
    open_or_switch(lib + "#history");
  } else if (code == "j") {
    open_or_switch(lib + "#downloads");
  } else if (code == "bm") {
    open_or_switch(lib + "#bookmarks");
  } else if (code == "B") {
    close_popup();
    toggle_bar();
  } else if (code == "zi" || code == "zo" || code == "z0") {
    zoom_key(code == "zi" ? 1 : code == "zo" ? -1 : 0, true);
  } else if (code == "fs") {
    toggle_fullscreen();
  } else if (code == "fsbar" || code == "fshide") {
    // From the window itself (the pointer at the screen's top edge or back
    // on the page); pages cannot send these, the accepted-code list lacks them.
    show_fullscreen_bars(code == "fsbar");
  } else if (code == "dev") {
    if (Tab* a = s.active_tab(); a && a->webview) a->webview->open_devtools();
  } else if (code == "src") {
    view_source();
  } else if (code == "open") {
    open_file();
  }
}

}  // namespace tovra
