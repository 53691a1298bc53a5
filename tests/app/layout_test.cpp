/*
 * Window and popup geometry is checked as plain arithmetic, without a window: sizes and flags go
 * in, whole rectangles come out and are compared with tables. One half covers the fixed areas,
 * which must fill the window without gaps, the other the popups, whose place depends on their kind
 * and on the bars above them.
 */
#include <gtest/gtest.h>

#include "app/layout.h"

namespace tovra {
namespace {

// The bookmarks bar adds 34 pixels to the toolbar (85 to 119, 47 to 81), and vertical tabs take 38
// off it but cost the content 232 of its width.
TEST(Layout, ToolbarSidePanelAndContentFollowTheSettings) {
  struct Case {
    bool vertical, bar;
    int toolbar;
    Rect content;
  } cases[] = {
      {false, false, 85, {0, 85, 1280, 715}},
      {false, true, 119, {0, 119, 1280, 681}},
      {true, false, 47, {232, 47, 1048, 753}},
      {true, true, 81, {232, 81, 1048, 719}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.vertical << c.bar);
    EXPECT_EQ(toolbar_height(c.vertical, c.bar), c.toolbar);
    const WindowLayout l = compute_layout(1280, 800, c.vertical, c.bar);
    EXPECT_EQ(l.toolbar, (Rect{0, 0, 1280, c.toolbar}));
    EXPECT_EQ(l.content, c.content);
    EXPECT_EQ(l.side_panel.has_value(), c.vertical);
    if (c.vertical) {
      EXPECT_EQ(*l.side_panel, (Rect{0, c.toolbar, 232, 800 - c.toolbar}));
    }
  }
}

// The plain sums would be negative, 100 - 232 = -132 wide and 50 - 81 = -31 high, so both are
// raised to 1.
TEST(Layout, SizesNeverDropBelowOne) {
  const WindowLayout l = compute_layout(100, 50, true, true);
  EXPECT_EQ(l.content.width, 1);
  EXPECT_EQ(l.content.height, 1);
  EXPECT_EQ(l.side_panel->height, 1);
}

TEST(PopupRect, ByKind) {
  PopupGeometry g;
  g.width = 1280;
  g.height = 800;
  struct Case {
    const char* kind;
    PopupGeometry g;
    Rect want;
  };
  // Works on a copy of g, so a change made for one case does not leak into the next.
  auto with = [&](auto f) {
    PopupGeometry x = g;
    f(x);
    return x;
  };
  // An unknown kind gets the menu's rectangle. Download rows add 58 pixels from the second on
  // (128, 186) up to a limit of 360. A tab menu clicked at y 700 would end at 1076, so it moves up
  // to 800 - 376 - 8 = 416; in a window 200 wide, x would be negative and becomes 0. Suggestions
  // take 42 per row plus 10, so 7 rows give 304, and their width does not go below 320.
  const Case cases[] = {
      {"menu", g, {972, 85, 300, 500}},
      {"menu", with([](auto& x) { x.update_ready = true; }), {972, 85, 300, 538}},
      {"nonsense", g, {972, 85, 300, 500}},
      {"shields", with([](auto& x) { x.bookmarks_bar = true; }), {932, 119, 340, 500}},
      {"downloads", g, {932, 85, 340, 128}},
      {"downloads", with([](auto& x) { x.downloads = 1; }), {932, 85, 340, 128}},
      {"downloads", with([](auto& x) { x.downloads = 2; }), {932, 85, 340, 186}},
      {"downloads", with([](auto& x) { x.downloads = 9; }), {932, 85, 340, 360}},
      {"find", g, {888, 93, 380, 52}},
      {"tabsearch", g, {8, 38, 380, 110}},
      {"tabsearch", with([](auto& x) { x.tabs = 20; }), {8, 38, 380, 432}},
      {"tabsearch", with([](auto& x) { x.tabs = 2; x.vertical_tabs = true; }), {8, 47, 380, 156}},
      {"tabmenu", with([](auto& x) { x.click_x = 300; x.click_y = 120; }), {300, 120, 228, 376}},
      {"tabmenu", with([](auto& x) { x.click_x = 300; x.click_y = 700; }), {300, 416, 228, 376}},
      {"tabmenu", with([](auto& x) { x.click_x = 5000; }), {1044, 38, 228, 376}},
      {"tabmenu", with([](auto& x) { x.width = 200; x.click_x = 150; x.click_y = 90; }), {0, 90, 228, 376}},
      {"group", with([](auto& x) { x.click_x = -5; x.click_y = 790; }), {0, 530, 262, 268}},
      {"suggest", with([](auto& x) { x.suggest_rows = 7; }), {112, 83, 1056, 304}},
      {"suggest", with([](auto& x) { x.width = 400; x.suggest_rows = 1; }), {112, 83, 320, 52}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(popup_rect(c.kind, c.g), c.want);
  }
}

}  // namespace
}  // namespace tovra
