#pragma once
// The window's own views: the toolbar and the side panel (one document in
// two places), where everything goes in the window, the theme and accent
// they show, and full screen with its bars, the window's own (F11) and the
// one a page asks for to show an element.
// Owns: AppState::toolbar, side_panel, maximized, fullscreen_bars,
// page_fullscreen_tab, fullscreen_before_page.
// Thread: the loop only.
#include <cstdint>
#include <string>

#include "app/app.h"
#include "app/layout.h"

namespace tovra {

class Frame {
 public:
  Frame(AppDeps& d, AppState& s) : d_(d), s_(s) {}

  // The toolbar, and the side panel when vertical tabs are on.
  void start();

  bool dark_theme() const;
  ColorScheme color_scheme() const;
  std::uint32_t window_background() const { return dark_theme() ? 0x1B1B1D : 0xE9E8E6; }
  std::uint32_t content_background() const { return dark_theme() ? 0x1B1B1D : 0xFFFFFF; }
  int toolbar_height() const;
  WindowLayout current_layout() const;
  void layout();
  // Creates or removes the side panel to match vertical_tabs, then lays out.
  void sync_side_panel();
  void toggle_bookmarks_bar();
  void apply_theme();
  void apply_accent();
  void run_in_toolbars(const std::string& js);
  // The address field takes the keyboard (in full screen the bars show first).
  void focus_address();
  // The keyboard went to the page: the address field stops editing and shows
  // the page's address again.
  void leave_address();

  // A window state the loop saw change; true when the toolbar should show it.
  bool note_maximized();
  void toggle_fullscreen();
  // In full screen: shows the bars (pointer at the top edge) or hides them again.
  void show_fullscreen_bars(bool shown);

  // A tab's page asks for full screen (on) or has left it. Only the active
  // tab's page gets it: the window goes full screen without bars, and comes
  // back as it was when the page leaves.
  void on_page_fullscreen(std::uint64_t tab_id, bool on);
  // Ends the page's full screen (Esc, F11, the address field wanted).
  void end_page_fullscreen();
  // Ends it when its tab is no longer the one shown (another tab selected,
  // the tab closed or its webview gone).
  void check_page_fullscreen();

  // Counts toolbar views made: a new one has seen no snapshot yet.
  std::uint64_t views_made() const { return views_made_; }

 private:
  void create_side_panel();

  AppDeps& d_;
  AppState& s_;
  std::uint64_t views_made_ = 0;
};

}  // namespace tovra
