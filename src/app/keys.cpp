// Key commands: the short codes that shortcuts, menu rows and pages turn into.
// The table in ui/keys.h says which codes exist and which close the popup.
#include "app/app_impl.h"
#include "core/internal_urls.h"
#include "ui/keys.h"

namespace tovra {

void App::Impl::on_key(const std::string& code) {
  const KeyRow* row = key_row(code);
  if (!row) return;
  scope.close_popup = scope.close_popup || row->closes_popup;
  const std::string lib(kLibraryPageUrl);
  using A = KeyAction;
  switch (row->action) {
    case A::kNewTab: tabs.open_new_tab(tabs.new_tab_address(), false); break;
    case A::kNewPrivateTab: tabs.open_new_tab(std::string(kPrivateStartUrl), true); break;
    case A::kCloseTab: scope.close_tab = tabs.active_id(); break;
    case A::kQuit: saver.save_and_exit(); break;
    case A::kReopenClosed: tabs.reopen_closed(); break;
    case A::kNextTab: tabs.select_relative(1); break;
    case A::kPreviousTab: tabs.select_relative(-1); break;
    case A::kSelectPosition:
      tabs.select_position(row->arg == 9 ? s.tabs.size() : static_cast<std::size_t>(row->arg));
      break;
    case A::kMoveTabLeft: tabs.move_active(-1); break;
    case A::kMoveTabRight: tabs.move_active(1); break;
    case A::kReload:
    case A::kHardReload:
      if (auto id = tabs.active_id()) tabs.reload(*id, row->action == A::kHardReload);
      break;
    case A::kBack: pages.run_in_active("history.back()"); break;
    case A::kForward: pages.run_in_active("history.forward()"); break;
    case A::kHome: tabs.navigate_active(tabs.home_address()); break;
    case A::kFocusAddress: frame.focus_address(); break;
    case A::kToggleBookmark: pages.bookmark_active(); break;
    case A::kFindBar: popups.toggle("find", 0); break;
    case A::kTabSearch: popups.toggle_tab_search(); break;
    case A::kMenu: popups.toggle("menu", 0); break;
    case A::kDownloadsPopup: popups.open("downloads", 0); break;
    case A::kClosePopup: break;  // its row closes the popup
    case A::kHistory: tabs.open_or_switch(lib + "#history"); break;
    case A::kDownloads: tabs.open_or_switch(lib + "#downloads"); break;
    case A::kBookmarks: tabs.open_or_switch(lib + "#bookmarks"); break;
    case A::kToggleBookmarksBar: frame.toggle_bookmarks_bar(); break;
    case A::kZoomIn: pages.zoom(1, true); break;
    case A::kZoomOut: pages.zoom(-1, true); break;
    case A::kZoomReset: pages.zoom(0, true); break;
    case A::kFullScreen: frame.toggle_fullscreen(); break;
    case A::kShowBars: frame.show_fullscreen_bars(true); break;
    case A::kHideBars: frame.show_fullscreen_bars(false); break;
    case A::kLeavePageFullScreen: frame.end_page_fullscreen(); break;
    case A::kDevTools:
      if (Tab* a = s.active_tab(); a && a->webview) a->webview->open_devtools();
      break;
    case A::kViewSource: pages.view_source(); break;
    case A::kOpenFile: pages.open_file(); break;
    case A::kPrint: pages.print_active(); break;
  }
}

}  // namespace tovra
