#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

#include "api/webview.h"

namespace tovra {

inline constexpr int kSidePanelWidth = 232;

// 85 with the horizontal strip, 47 with vertical tabs, plus 34 for the bookmarks bar.
int toolbar_height(bool vertical_tabs, bool bookmarks_bar);

// Where the toolbar, the side panel and the active tab's page go in a client
// area of `width` x `height` logical pixels. Every size is at least 1. With
// `bars_hidden` (full screen) the page takes the whole area and the toolbar
// and side panel are not shown.
struct WindowLayout {
  Rect toolbar;
  std::optional<Rect> side_panel;  // only with vertical tabs and the bars shown
  Rect content;
  bool bars_shown = true;
};
WindowLayout compute_layout(int width, int height, bool vertical_tabs, bool bookmarks_bar,
                            bool bars_hidden = false);

// What a popup's rectangle depends on besides its kind.
struct PopupGeometry {
  int width = 1;   // client size
  int height = 1;
  bool vertical_tabs = false;
  bool bookmarks_bar = false;
  int click_x = 0;  // last context-click position
  int click_y = 0;
  bool update_ready = false;
  std::size_t downloads = 0;
  std::size_t tabs = 0;
  std::size_t suggest_rows = 1;
};

// The popup's rectangle in client coordinates; an unknown kind is the menu's.
Rect popup_rect(std::string_view kind, const PopupGeometry& g);

}  // namespace tovra
