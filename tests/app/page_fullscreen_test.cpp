// A page's own full-screen request: who gets it, what the window does, and
// every way it ends.
#include <gtest/gtest.h>

#include "app_fixture.h"

namespace tovra::testing {
namespace {

class PageFullScreenTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    start();
    open_sites(2);  // the second is active
    fg = st().tabs.size() - 1;
    bg = fg - 1;
  }
  std::size_t fg = 0, bg = 0;  // the active tab and the one before it
  void page_asks(std::size_t i, bool on) { send(AppEvent::page_fullscreen(id_at(i), on)); }
  std::shared_ptr<ViewRecord> tab_view(std::size_t i) const { return factory.for_tab(id_at(i)); }
  // The page fills the window and no bar shows.
  void expect_page_alone(std::size_t i) {
    EXPECT_TRUE(window.full);
    EXPECT_FALSE(toolbar()->visible);
    EXPECT_EQ(tab_view(i)->bounds, (Rect{0, 0, 1280, 800}));
  }
  // The window as it was before: not full screen, bars above the page.
  void expect_window_back(std::size_t i) {
    EXPECT_FALSE(window.full);
    EXPECT_TRUE(toolbar()->visible);
    EXPECT_EQ(tab_view(i)->bounds, (Rect{0, 85, 1280, 715}));
    EXPECT_FALSE(st().page_fullscreen_tab);
  }
};

TEST_F(PageFullScreenTest, TheActiveTabGetsItAndItsOwnExitBringsTheWindowBack) {
  page_asks(fg, true);
  EXPECT_EQ(tab_view(fg)->page_fullscreen, std::vector<bool>{true});
  expect_page_alone(fg);
  key("fsbar");  // the top edge brings no bars over the page's element
  EXPECT_FALSE(toolbar()->visible);
  page_asks(fg, false);
  expect_window_back(fg);
}

TEST_F(PageFullScreenTest, ATabBehindTheActiveOneIsRefused) {
  page_asks(bg, true);
  EXPECT_EQ(tab_view(bg)->page_fullscreen, std::vector<bool>{false});
  EXPECT_FALSE(window.full);
  EXPECT_TRUE(toolbar()->visible);
  // A request from a tab that is gone has nobody to answer.
  send(AppEvent::page_fullscreen(999, true));
  EXPECT_FALSE(window.full);
}

// Each way out ends the page's full screen in the engine and restores the window.
TEST_F(PageFullScreenTest, EscF11TheAddressFieldAndLeavingTheTabEndIt) {
  const struct {
    const char* what;
    const char* key;
    bool same_tab;  // the tab stays the shown one
  } cases[] = {
      {"Esc", "fsesc", true},
      {"F11", "fs", true},
      {"address field", "l", true},
      {"another tab", "p", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tb(R"({"t":"sel","id":)" + std::to_string(id_at(fg)) + "}");
    ASSERT_EQ(active(), fg);
    tab_view(fg)->page_fullscreen.clear();
    page_asks(fg, true);
    expect_page_alone(fg);
    key(c.key);
    EXPECT_EQ(tab_view(fg)->page_fullscreen, (std::vector<bool>{true, false}));
    expect_window_back(c.same_tab ? fg : bg);
  }
}

TEST_F(PageFullScreenTest, ClosingTheTabEndsItAndTheOtherTabShowsWithTheBars) {
  page_asks(fg, true);
  const std::size_t before = st().tabs.size();
  key("w");
  ASSERT_EQ(st().tabs.size(), before - 1);
  ASSERT_EQ(active(), bg);
  expect_window_back(bg);
}

TEST_F(PageFullScreenTest, FromTheWindowsOwnFullScreenThePageReturnsToIt) {
  key("fs");
  ASSERT_TRUE(window.full);
  page_asks(fg, true);
  expect_page_alone(fg);
  page_asks(fg, false);
  EXPECT_TRUE(window.full) << "F11's full screen stays";
  EXPECT_FALSE(toolbar()->visible);
  key("fsbar");
  EXPECT_TRUE(toolbar()->visible) << "and its top edge works again";
  // F11 during the page's full screen leaves both.
  key("fshide");
  page_asks(fg, true);
  key("fs");
  expect_window_back(fg);
}

}  // namespace
}  // namespace tovra::testing
