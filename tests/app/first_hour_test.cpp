// What a new user meets first: navigations that become downloads, full
// screen, links opened behind the active tab, and where the keyboard goes.
#include "app/app_fixture.h"

namespace tovra::testing {
namespace {

// Tests that need a window size or a setting fix it before calling start(), so the first layout
// already uses it. The helpers address the tab at position 0, which each test starts with.
class FirstHourTest : public AppTest {
 protected:
  // The base set-up runs first so that it cannot overwrite the start address chosen here.
  void SetUp() override {
    AppTest::SetUp();
    start_urls = std::vector<std::string>{"https://page.test/a"};
  }
  // A navigation takes two events: one with starting true when loading begins, and one with
  // starting false when the engine reports the address it ended on. The tab's id is looked up on
  // each call.
  void nav(const std::string& url, bool starting) { send(AppEvent::navigation(id_at(0), url, starting)); }
  std::shared_ptr<ViewRecord> view() const { return factory.for_tab(id_at(0)); }
  bool in_history(const std::string& url) const {
    for (const auto& v : data->history())
      if (v.url == url) return true;
    return false;
  }
};

// The tab has to remember what it showed before the start event, because the end event alone does
// not say that nothing was loaded.
TEST_F(FirstHourTest, ANavigationThatEndsWithoutAPageLeavesTheTabAsItWas) {
  start();
  nav("https://page.test/a", true);
  nav("https://page.test/a", false);
  send(AppEvent::title_changed(id_at(0), "Page A"));
  send(AppEvent::icon_changed(id_at(0), "https://page.test/a.png"));

  // The file's address starts loading, then the engine reports the page it
  // still shows: the download took the navigation.
  nav("https://files.test/big.zip", true);
  // Checked between the two events, since loading is the visible sign that the start was taken in;
  // the end event must clear it again.
  EXPECT_TRUE(st().tabs[0].loading);
  nav("https://page.test/a", false);
  const Tab& t = st().tabs[0];
  EXPECT_EQ(t.url, "https://page.test/a");
  EXPECT_EQ(t.title, "Page A");
  EXPECT_EQ(t.icon, "https://page.test/a.png");
  EXPECT_FALSE(t.loading);
  EXPECT_FALSE(in_history("https://files.test/big.zip"));
  EXPECT_EQ(snapshot()["tabs"][0]["title"], "Page A");

  // The next real navigation behaves as always, and a reload of the same
  // address is no aborted navigation.
  nav("https://page.test/b", true);
  nav("https://page.test/b", false);
  EXPECT_EQ(st().tabs[0].url, "https://page.test/b");
  EXPECT_TRUE(in_history("https://page.test/b"));
  send(AppEvent::title_changed(id_at(0), "Page B"));
  // Start, end and shown address are all the same here, so the kept title shows that a reload does
  // not blank the tab.
  nav("https://page.test/b", true);
  nav("https://page.test/b", false);
  EXPECT_EQ(st().tabs[0].title, "Page B");
}

TEST_F(FirstHourTest, AFinishedNavigationElsewhereIsAVisit) {
  start();
  nav("https://page.test/a", false);
  send(AppEvent::title_changed(id_at(0), "Page A"));
  // A redirect chain ends on a third address: that is the new page.
  nav("https://page.test/go", true);
  // The end address matches neither the one that started (/go) nor the page shown before (/a), so
  // it counts as a new page: it enters the history, and the title Page A is dropped until the new
  // page sends its own.
  nav("https://page.test/landed", false);
  EXPECT_EQ(st().tabs[0].url, "https://page.test/landed");
  EXPECT_EQ(st().tabs[0].title, "");
  EXPECT_TRUE(in_history("https://page.test/landed"));
  // The old page is no longer something to fall back to.
  nav("https://page.test/c", true);
  nav("https://page.test/a", false);
  EXPECT_TRUE(in_history("https://page.test/a"));
}

// The page gives way to the bars instead of lying under them. With tabs on top and no bookmarks
// bar they take 85 pixels, so the page has 800 - 85 = 715; with the bars hidden it gets all 800.
TEST_F(FirstHourTest, FullScreenHidesTheBarsUntilThePointerReachesTheTop) {
  window.width = 1280;
  window.height = 800;
  start();
  auto toolbar_view = toolbar();
  ASSERT_TRUE(toolbar_view);
  key("fsbar");  // outside full screen the bars are always there
  EXPECT_EQ(view()->bounds, (Rect{0, 85, 1280, 715}));

  key("fs");
  EXPECT_TRUE(window.full);
  EXPECT_FALSE(toolbar_view->visible);
  EXPECT_EQ(view()->bounds, (Rect{0, 0, 1280, 800}));

  key("fsbar");
  EXPECT_TRUE(toolbar_view->visible);
  EXPECT_EQ(view()->bounds, (Rect{0, 85, 1280, 715}));
  // The menu is opened while the bars show, so that hiding them has a popup to take away.
  key("menu");
  ASSERT_TRUE(popup());
  key("fshide");
  EXPECT_FALSE(toolbar_view->visible);
  EXPECT_FALSE(popup()) << "a popup goes with the bars it hangs from";
  EXPECT_EQ(view()->bounds, (Rect{0, 0, 1280, 800}));

  // Focusing the address field needs the bars; a navigation hides them again.
  key("l");
  EXPECT_TRUE(toolbar_view->visible);
  tb(R"({"t":"nav","v":"https://page.test/next"})");
  EXPECT_FALSE(toolbar_view->visible);

  // Full screen is left while the bars are hidden, the case where leaving has to bring them back
  // by itself.
  key("fs");
  EXPECT_FALSE(window.full);
  EXPECT_TRUE(toolbar_view->visible);
  EXPECT_EQ(view()->bounds, (Rect{0, 85, 1280, 715}));
}

// With vertical tabs the page loses 232 pixels on the left and 47 on top, which leaves 1280 - 232
// = 1048 by 800 - 47 = 753. The panel pointer is taken once, so the last checks also show that the
// same panel comes back and is not replaced by a new one.
TEST_F(FirstHourTest, FullScreenHidesTheSidePanelToo) {
  window.width = 1280;
  window.height = 800;
  set("vertical_tabs", true);
  start();
  auto panel = factory.last(WebviewKind::kSidePanel);
  ASSERT_TRUE(panel);
  key("fs");
  EXPECT_FALSE(panel->visible);
  EXPECT_EQ(view()->bounds, (Rect{0, 0, 1280, 800}));
  key("fs");
  EXPECT_TRUE(panel->visible);
  EXPECT_EQ(view()->bounds, (Rect{232, 47, 1048, 753}));
}

// The new tab must load at once yet take neither visibility nor focus. The focus count of the
// first tab is read before the link opens, so a focus that is taken and given back would show up
// too.
TEST_F(FirstHourTest, ALinkOpenedBehindLoadsWithoutTakingTheWindow) {
  start();
  const std::uint64_t first = id_at(0);
  const int focus_before = view()->focus_count;
  send(AppEvent::open_from_page("https://page.test/behind", first, /*background=*/true));
  ASSERT_EQ(st().tabs.size(), 2u);
  EXPECT_EQ(active(), 0u);
  auto behind = factory.for_tab(id_at(1));
  ASSERT_TRUE(behind);
  EXPECT_EQ(behind->navigations, std::vector<std::string>{"https://page.test/behind"});
  EXPECT_FALSE(behind->visible);
  EXPECT_EQ(behind->focus_count, 0);
  EXPECT_TRUE(view()->visible);
  EXPECT_EQ(view()->focus_count, focus_before);
  EXPECT_TRUE(st().tabs[1].hidden_at.has_value()) << "the governor must see it as a background tab";

  // A plain page request still opens in front, and a private tab's link stays private.
  send(AppEvent::open_from_page("https://page.test/front", first));
  EXPECT_EQ(active(), 2u);
  key("N");
  // The opener is the private tab at position 3. Its link lands behind it as the last tab and
  // takes over is_private, while position 3 stays active.
  send(AppEvent::open_from_page("https://page.test/p", id_at(3), true));
  EXPECT_TRUE(st().tabs.back().is_private);
  EXPECT_EQ(active(), 3u);
}

// The second count is read again after the first navigation, so focus given for the typed address
// cannot pass for focus given by the go message. The checks ask for growth, not for an exact
// number of focus calls.
TEST_F(FirstHourTest, NavigatingFromTheAddressBarOrTheNewTabPageFocusesThePage) {
  start();
  const int before = view()->focus_count;
  tb(R"({"t":"nav","v":"https://page.test/typed"})");
  EXPECT_GT(view()->focus_count, before);
  const int after_nav = view()->focus_count;
  program(R"({"t":"go","v":"search words"})");
  EXPECT_GT(view()->focus_count, after_nav);
}

TEST_F(FirstHourTest, AnOpenSettingsPageReadsPerSiteChangesMadeElsewhere) {
  start();
  tb(R"({"t":"open","v":"http://tovra.localhost/settings#privacy"})");
  const std::uint64_t settings_tab = st().tabs.back().id;
  auto settings_view = factory.for_tab(settings_tab);
  ASSERT_TRUE(settings_view);
  key("g1");
  for (const char* k : {"shield", "reset"}) {
    // Counted anew for both messages, so each change has to reach the settings page exactly once:
    // neither missed nor sent twice.
    const std::size_t before = settings_view->scripts_with("typeof load").size();
    program(std::string(R"({"t":"site","host":"page.test","k":")") + k + R"(","v":true})");
    EXPECT_EQ(settings_view->scripts_with("typeof load").size(), before + 1) << k;
  }
  EXPECT_TRUE(view()->scripts_with("typeof load").empty()) << "only our settings page is asked";
}

TEST_F(FirstHourTest, TheToolbarLearnsZoomDownloadsAndWhereHistoryCanGo) {
  start();
  json::Json snap = snapshot();
  EXPECT_EQ(snap["zoom"], 100);
  EXPECT_EQ(snap["dl"], false);
  key("zi");
  EXPECT_EQ(snapshot()["zoom"], 110) << "a zoom key pushes the new figure";
  tb(R"({"t":"key","k":"z0"})");
  EXPECT_EQ(snapshot()["zoom"], 100);

  // A starting download does two things: it turns the toolbar's button on and opens the downloads
  // popup. The popup is closed before the download ends, so the later check proves that the panel
  // message opens it again.
  send(AppEvent::download_changed(true));
  EXPECT_EQ(snapshot()["dl"], true);
  EXPECT_EQ(st().popup.kind, "downloads");
  key("c");
  send(AppEvent::download_changed(false));
  clock.advance_ms(1000);
  tb(R"({"t":"panel","k":"downloads"})");
  EXPECT_EQ(snapshot()["dl"], true) << "the button stays for the rest of the run";
  EXPECT_EQ(st().popup.kind, "downloads");
}

TEST_F(FirstHourTest, FindCountsReachTheOpenFindBarOnly) {
  start();
  key("f");
  ASSERT_EQ(st().popup.kind, "find");
  // The pointer keeps the popup's record alive after it closes, which lets the test count scripts
  // sent to a find bar that is gone.
  auto bar = popup();
  program(R"({"t":"findres","i":2,"n":7})");
  ASSERT_FALSE(bar->scripts.empty());
  // The script tests for findCount before calling it, so a bar that has not defined the function
  // yet ignores the count instead of raising an error. The match index comes first, then the
  // total.
  EXPECT_EQ(bar->scripts.back(), "window.findCount&&findCount(2,7)");
  key("c");
  const std::size_t after_close = bar->scripts.size();
  program(R"({"t":"findres","i":1,"n":1})");
  EXPECT_EQ(bar->scripts.size(), after_close);
}

}  // namespace
}  // namespace tovra::testing
