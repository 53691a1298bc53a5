#include "app/app_fixture.h"
#include "launch/launch.h"

namespace tovra::testing {
namespace {

class TabsTest : public AppTest {
 protected:
  // Five web tabs, no new tab page; the last one active.
  void five() {
    start_urls = std::vector<std::string>{"https://t0.test/"};
    start();
    for (int i = 1; i < 5; ++i) tb(R"({"t":"open","v":"https://t)" + std::to_string(i) + R"(.test/"})");
  }
  void tab(std::size_t i, const std::string& v) {
    program(R"({"t":"tab","id":)" + std::to_string(id_at(i)) + R"(,"v":")" + v + R"("})");
  }
  std::vector<int> order() const {  // tab indices by the digit in their t<N> host
    std::vector<int> out;
    for (const auto& t : st().tabs) out.push_back(t.url[9] - '0');
    return out;
  }
};

TEST_F(TabsTest, CloseChoosesTheNewActiveTab) {
  five();
  ASSERT_EQ(active(), 4u);
  tb(R"({"t":"close","id":)" + std::to_string(id_at(4)) + "}");
  EXPECT_EQ(active(), 3u) << "closing the active last tab activates the new last";
  EXPECT_TRUE(factory.for_tab(id_at(3))->visible);

  tb(R"({"t":"sel","id":)" + std::to_string(id_at(2)) + "}");
  const std::uint64_t shown = id_at(2);
  tb(R"({"t":"close","id":)" + std::to_string(id_at(0)) + "}");
  EXPECT_EQ(st().tabs[active()].id, shown) << "closing a tab left of the active keeps the page";

  tb(R"({"t":"close","id":)" + std::to_string(shown) + "}");
  EXPECT_EQ(active(), 1u) << "closing the active middle tab activates its right neighbour";
  EXPECT_EQ(order(), (std::vector<int>{1, 3}));
  tb(R"({"t":"close","id":999})");
  EXPECT_EQ(st().tabs.size(), 2u);
}

TEST_F(TabsTest, ClosingTheOnlyTabSavesAndEnds) {
  start_urls = std::vector<std::string>{"https://only.test/"};
  start();
  auto view = factory.for_tab(id_at(0));
  key("w");
  EXPECT_TRUE(app->exit_requested());
  EXPECT_TRUE(view->closed);
  EXPECT_TRUE(saved_session());
  EXPECT_EQ(st().closed.size(), 1u);
}

TEST_F(TabsTest, SelectingHidesThePreviousTabAndShowsTheNext) {
  int hidden_calls = 0;
  hooks.on_tab_hidden_fn = [&](const AppState&, std::size_t) {
    ++hidden_calls;
    return TabPlan{};
  };
  five();
  hidden_calls = 0;
  auto last = factory.for_tab(id_at(4));
  key("g1");
  auto first = factory.for_tab(id_at(0));
  EXPECT_FALSE(last->visible);
  EXPECT_TRUE(last->memory_low);
  EXPECT_TRUE(st().tabs[4].hidden_at);
  EXPECT_EQ(hidden_calls, 1);
  EXPECT_TRUE(first->visible);
  EXPECT_FALSE(first->memory_low);
  EXPECT_FALSE(st().tabs[0].hidden_at);
  EXPECT_EQ(first->bounds, (Rect{0, 85, 1280, 715}));
}

TEST_F(TabsTest, KeysSelectWrapAndClampToTheLastTab) {
  five();
  struct Step {
    const char* code;
    std::size_t want;
  } steps[] = {{"n", 0}, {"p", 4}, {"p", 3}, {"g2", 1}, {"g8", 4}, {"g1", 0}, {"g9", 4}};
  for (const auto& s : steps) {
    key(s.code);
    EXPECT_EQ(active(), s.want) << s.code;
  }
}

TEST_F(TabsTest, PinMovesToTheEndOfThePinnedTabsAndKeepsTheActiveTab) {
  five();
  tab(0, "pin");
  tab(1, "pin");
  tab(3, "pin");
  EXPECT_EQ(order(), (std::vector<int>{0, 1, 3, 2, 4}));
  EXPECT_EQ(active(), 4u);
  tab(0, "pin");  // unpinning goes right after the pinned ones
  EXPECT_EQ(order(), (std::vector<int>{1, 3, 0, 2, 4}));
  key("g3");
  key("ml");  // the neighbour is pinned: nothing
  EXPECT_EQ(order(), (std::vector<int>{1, 3, 0, 2, 4}));
  key("mr");
  EXPECT_EQ(order(), (std::vector<int>{1, 3, 2, 0, 4}));
  EXPECT_EQ(active(), 3u);
}

TEST_F(TabsTest, DragMovesToTheTargetsPlace) {
  five();
  program(R"({"t":"move","id":)" + std::to_string(id_at(4)) + R"(,"onto":)" + std::to_string(id_at(1)) + "}");
  EXPECT_EQ(order(), (std::vector<int>{0, 4, 1, 2, 3}));
  EXPECT_EQ(active(), 1u);
  program(R"({"t":"move","id":)" + std::to_string(id_at(0)) + R"(,"onto":)" + std::to_string(id_at(3)) + "}");
  EXPECT_EQ(order(), (std::vector<int>{4, 1, 2, 0, 3}));
  EXPECT_EQ(active(), 0u);
  program(R"({"t":"move","id":)" + std::to_string(id_at(2)) + R"(,"onto":)" + std::to_string(id_at(2)) + "}");
  program(R"({"t":"move","id":)" + std::to_string(id_at(2)) + R"(,"onto":12345})");
  EXPECT_EQ(order(), (std::vector<int>{4, 1, 2, 0, 3}));
}

TEST_F(TabsTest, DuplicateOthersAndRight) {
  five();
  tab(1, "pin");  // order 1 0 2 3 4
  tab(2, "dup");
  EXPECT_EQ(order(), (std::vector<int>{1, 0, 2, 2, 3, 4}));
  EXPECT_EQ(active(), 3u);
  EXPECT_EQ(factory.for_tab(id_at(3))->navigations, (std::vector<std::string>{"https://t2.test/"}));
  tab(3, "right");
  EXPECT_EQ(order(), (std::vector<int>{1, 0, 2, 2}));
  EXPECT_EQ(active(), 3u);
  tab(2, "others");
  EXPECT_EQ(order(), (std::vector<int>{1, 2}));
  EXPECT_EQ(active(), 1u);
  EXPECT_TRUE(st().closed.empty()) << "bulk closes skip the closed-tab stack";
}

TEST_F(TabsTest, ClosedStackKeepsTwentyAndReopensNewestFirst) {
  start();
  for (int i = 0; i < 21; ++i) {
    tb(R"({"t":"open","v":"https://c)" + std::to_string(i) + R"(.test/"})");
    key("w");
  }
  ASSERT_EQ(st().closed.size(), 20u);
  EXPECT_EQ(st().closed.front().url, "https://c1.test/");
  key("T");
  EXPECT_EQ(st().tabs.back().url, "https://c20.test/");
  EXPECT_FALSE(st().tabs.back().is_private);
  // Private, internal and file tabs are not remembered.
  program(R"({"t":"private","v":"https://p.test/"})");
  key("w");
  tb(R"({"t":"settings"})");
  key("w");
  EXPECT_EQ(st().closed.size(), 19u);
  for (int i = 0; i < 25; ++i) key("T");
  EXPECT_TRUE(st().closed.empty());
}

TEST_F(TabsTest, OpenOrSwitchComparesWithoutQueryOrFragment) {
  start();
  key("h");
  ASSERT_EQ(st().tabs.size(), 2u);
  EXPECT_EQ(st().tabs[1].url, "http://tovra.localhost/library#history");
  key("g1");
  key("j");
  EXPECT_EQ(st().tabs.size(), 2u);
  EXPECT_EQ(active(), 1u);
  EXPECT_EQ(st().tabs[1].url, "http://tovra.localhost/library#downloads");
  EXPECT_EQ(factory.for_tab(id_at(1))->navigations.back(), "http://tovra.localhost/library#downloads");
}

TEST_F(TabsTest, NewTabsFocusTheAddressFieldForBlankPages) {
  start();
  auto bar = toolbar();
  EXPECT_EQ(bar->scripts_with("focusAddr()").size(), 1u);
  key("N");
  EXPECT_TRUE(st().tabs.back().is_private);
  EXPECT_EQ(st().tabs.back().url, "http://tovra.localhost/newtab#private") << "the page that says what private means";
  EXPECT_TRUE(factory.for_tab(id_at(1))->options.is_private);
  EXPECT_EQ(bar->scripts_with("focusAddr()").size(), 2u);
  // A window.open from the private tab opens private too.
  send(AppEvent::open_from_page("https://popup.test/", id_at(1)));
  EXPECT_TRUE(st().tabs.back().is_private);
  EXPECT_EQ(bar->scripts_with("focusAddr()").size(), 2u);
  tb(R"({"t":"open","v":"example.org"})");
  EXPECT_EQ(st().tabs.back().url, "https://example.org");
}

TEST_F(TabsTest, NewWindowRequestsTakeThePrivacyOfTheAskingTabNotTheActiveOne) {
  start();
  key("N");
  const std::uint64_t private_id = id_at(1);
  key("g1");  // back to the normal tab
  ASSERT_FALSE(st().tabs[*st().active].is_private);
  send(AppEvent::open_from_page("https://popup.test/a", private_id));
  EXPECT_TRUE(st().tabs.back().is_private);
  EXPECT_TRUE(factory.for_tab(st().tabs.back().id)->options.is_private);
  send(AppEvent::open_from_page("https://popup.test/b", id_at(0)));
  EXPECT_EQ(st().tabs[1].url, "https://popup.test/b");
  EXPECT_FALSE(st().tabs[1].is_private);
  // A page whose tab is gone asks for nothing.
  const std::size_t before = st().tabs.size();
  send(AppEvent::open_from_page("https://popup.test/c", 9999));
  EXPECT_EQ(st().tabs.size(), before);
}

// A query on one of our pages is a command, so only the user may open one:
// a page's request is dropped, another program's opens the new tab page
// without the query, and the user's own start-up list still can.
TEST_F(TabsTest, OnlyTheUserOpensOurPages) {
  start();
  // From outside, the page itself opens without the query that carries a
  // command; a spelling of our origin no user would give opens the new tab page.
  struct {
    const char* url;
    const char* opens;
  } ours[] = {
      {"http://tovra.localhost/panel?k=shields&host=evil.example", "http://tovra.localhost/panel"},
      {"http://tovra.localhost/secure?u=http%3A%2F%2Fbank.example%2F", "http://tovra.localhost/secure"},
      {"HTTP://TOVRA.LOCALHOST/settings", "http://tovra.localhost/settings"},
      {"tovra://panel?k=shields&host=evil.example", "http://tovra.localhost/panel"},
      {"tovra://settings?x=1#performance", "http://tovra.localhost/settings#performance"},
      {"tovra.localhost/panel?k=shields", "http://tovra.localhost/newtab"},
      {"http://x@tovra.localhost:81/panel?k=shields", "http://tovra.localhost/newtab"},
  };
  for (const auto& c : ours) {
    const std::size_t before = st().tabs.size();
    send(AppEvent::open_from_page(c.url, id_at(0)));
    EXPECT_EQ(st().tabs.size(), before) << c.url;
    send(AppEvent::open_url(c.url));
    ASSERT_EQ(st().tabs.size(), before + 1) << c.url;
    EXPECT_EQ(st().tabs.back().url, c.opens) << c.url;
    EXPECT_EQ(factory.for_tab(st().tabs.back().id)->navigations.back(), c.opens);
  }
  send(AppEvent::open_for_user("http://tovra.localhost/settings#performance"));
  EXPECT_EQ(st().tabs.back().url, "http://tovra.localhost/settings#performance");
  // Web addresses still open from a page and from outside.
  send(AppEvent::open_from_page("https://example.org/?next=http://tovra.localhost/", id_at(0)));
  EXPECT_EQ(st().active_tab()->url, "https://example.org/?next=http://tovra.localhost/");
  send(AppEvent::open_url("example.net"));
  EXPECT_EQ(st().tabs.back().url, "https://example.net");
}

// The program's load of a page's window would be a user's load, which the
// engine lets past its own refusal of top-level data: and the like.
TEST_F(TabsTest, PagesOpenOnlyWebAddressesAndBlankWindows) {
  start();
  for (const char* url : {"data:text/html,<script>alert(1)</script>", "DATA:text/html,x",
                          "blob:https://a.example/5b1c", "file:///etc/passwd", "javascript:alert(1)",
                          "view-source:https://a.example/", "about:settings", "ftp://a.example/", "https:"}) {
    const std::size_t before = st().tabs.size();
    send(AppEvent::open_from_page(url, id_at(0)));
    EXPECT_EQ(st().tabs.size(), before) << url;
  }
  for (const char* url : {"about:blank", "http://a.example/", "HTTPS://b.example/x"}) {
    send(AppEvent::open_from_page(url, id_at(0)));
    EXPECT_EQ(st().tabs.back().url, url);
  }
}

TEST_F(TabsTest, NavigationKeepsTitleOnFragmentMovesAndRecordsHistory) {
  start();
  open_sites(1);
  const std::uint64_t id = id_at(1);
  send(AppEvent::title_changed(id, "Site"));
  send(AppEvent::icon_changed(id, "https://site0.test/i.png"));
  send(AppEvent::navigation(id, "http://site0.test/#part", true));
  EXPECT_EQ(st().tabs[1].title, "Site");
  EXPECT_EQ(st().tabs[1].icon, "https://site0.test/i.png");
  EXPECT_TRUE(st().tabs[1].loading);
  send(AppEvent::navigation(id, "http://site0.test/other", true));
  EXPECT_EQ(st().tabs[1].title, "");
  EXPECT_EQ(st().tabs[1].icon, "");
  EXPECT_FALSE(st().tabs[1].loaded_at);
  send(AppEvent::navigation(id, "http://site0.test/other", false));
  EXPECT_TRUE(st().tabs[1].loaded_at);
  auto h = data->history();
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].title, "Site") << "the late title reached history";
  // Unknown tabs are ignored; private tabs and view-source leave no history.
  send(AppEvent::navigation(777, "https://ghost.test/", false));
  program(R"({"t":"private","v":"https://p.test/"})");
  send(AppEvent::navigation(st().tabs.back().id, "https://p.test/", false));
  send(AppEvent::navigation(id, "view-source:https://x.test/", false));
  EXPECT_EQ(data->history().size(), 2u);
}

// The desktop entry's private action goes through the queue; another
// program may ask for more privacy than the active tab has, never for less.
TEST_F(TabsTest, AQueuedPrivateAddressOpensPrivate) {
  start();
  ASSERT_TRUE(launch::append_open_queue(dir, "https://private.test/", /*private_tab=*/true));
  ASSERT_TRUE(launch::append_open_queue(dir, "http://tovra.localhost/newtab", /*private_tab=*/true));
  send(AppEvent::monitor_tick(100));
  ASSERT_EQ(st().tabs.size(), 3u);
  EXPECT_FALSE(st().tabs[0].is_private);
  EXPECT_EQ(st().tabs[1].url, "https://private.test/");
  EXPECT_TRUE(st().tabs[1].is_private);
  EXPECT_TRUE(factory.for_tab(id_at(1))->options.is_private);
  EXPECT_EQ(st().tabs[2].url, "http://tovra.localhost/newtab");
  EXPECT_TRUE(st().tabs[2].is_private);
  // The active tab is private now: a plain request from outside stays private.
  send(AppEvent::open_url("https://plain.test/"));
  EXPECT_TRUE(st().tabs.back().is_private);
}

}  // namespace
}  // namespace tovra::testing
