#include "app/layout.h"

#include <algorithm>

namespace tovra {

int toolbar_height(bool vertical_tabs, bool bookmarks_bar) {
  return (vertical_tabs ? 47 : 85) + (bookmarks_bar ? 34 : 0);
}

namespace {
Rect at_least_one(Rect r) {
  r.width = std::max(r.width, 1);
  r.height = std::max(r.height, 1);
  return r;
}
}  // namespace

WindowLayout compute_layout(int width, int height, bool vertical_tabs, bool bookmarks_bar,
                            bool bars_hidden) {
  const int t = toolbar_height(vertical_tabs, bookmarks_bar);
  WindowLayout out;
  out.toolbar = at_least_one({0, 0, width, t});
  if (bars_hidden) {
    out.bars_shown = false;
    out.content = at_least_one({0, 0, width, height});
    return out;
  }
  const int x = vertical_tabs ? kSidePanelWidth : 0;
  if (vertical_tabs) out.side_panel = at_least_one({0, t, kSidePanelWidth, height - t});
  out.content = at_least_one({x, t, width - x, height - t});
  return out;
}

Rect popup_rect(std::string_view kind, const PopupGeometry& g) {
  const int w = g.width, h = g.height;
  const int tb = toolbar_height(g.vertical_tabs, g.bookmarks_bar);
  Rect r;
  if (kind == "shields") {
    r = {w - 348, tb, 340, 500};
  } else if (kind == "downloads") {
    const int n = static_cast<int>(std::min<std::size_t>(g.downloads, 5));
    r = {w - 348, tb, 340, n == 0 ? 128 : n * 58 + 70};
  } else if (kind == "find") {
    r = {w - 392, tb + 8, 380, 52};
  } else if (kind == "tabsearch") {
    const int n = static_cast<int>(std::min<std::size_t>(g.tabs, 8));
    r = {8, g.vertical_tabs ? 47 : 38, 380, n == 0 ? 110 : n * 46 + 64};
  } else if (kind == "tabmenu") {
    const int y = g.click_y > 0 ? std::min(g.click_y, std::max(0, h - 384)) : 38;
    r = {std::min(std::max(w - 236, 0), std::max(g.click_x, 0)), y, 228, 376};
  } else if (kind == "group") {
    const int y = g.click_y > 0 ? std::min(g.click_y, std::max(0, h - 270)) : 38;
    r = {std::min(std::max(w - 276, 0), std::max(g.click_x, 0)), y, 262, 268};
  } else if (kind == "perm") {
    // Under the address field, where the site's name is.
    r = {112, tb, 340, 164};
  } else if (kind == "pwsave") {
    // Under the address field, like the permission prompt.
    r = {112, tb, 400, 168};
  } else if (kind == "bmedit") {
    // Under the star, at the address field's right end.
    r = {std::max(w - 460, 112), tb, 340, 262};
  } else if (kind == "bmbar") {
    // Under the bar item that was pressed; the page reports its height.
    r = {std::min(std::max(w - 288, 0), std::max(g.click_x, 0)), tb, 280, 300};
  } else if (kind == "ctx") {
    // At the pointer, kept inside the window; its height follows its rows.
    r = {std::min(std::max(w - 252, 0), std::max(g.click_x, 0)), std::min(std::max(g.click_y, 0), std::max(0, h - 44)),
         244, 40};
  } else if (kind == "popups") {
    // Under the sign at the address field's right end.
    r = {w - 420, tb, 360, 150};
  } else if (kind == "suggest") {
    r = {112, tb - 2, std::max(w - 224, 320), 42 * static_cast<int>(g.suggest_rows) + 10};
  } else {
    r = {w - 308, tb, 300, g.update_ready ? 538 : 500};
  }
  r.x = std::max(r.x, 0);
  r.height = std::max(r.height, 1);
  r.width = std::max(r.width, 1);
  return r;
}

}  // namespace tovra
