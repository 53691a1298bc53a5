#include <functional>

#include "app/app_fixture.h"
#include "core/internal_urls.h"

namespace tovra::testing {
namespace {

class PopupsTest : public AppTest {
 protected:
  std::string popup_url() const { return popup() ? popup()->navigations.at(0) : ""; }
};

TEST_F(PopupsTest, ToggleReplaceAndTheReopenGuard) {
  start();
  tb(R"({"t":"panel","k":"menu"})");
  ASSERT_TRUE(popup());
  EXPECT_EQ(st().popup.kind, "menu");
  auto menu = popup();
  tb(R"({"t":"panel","k":"menu"})");
  EXPECT_FALSE(popup()) << "a second click closes it";
  EXPECT_TRUE(menu->closed);
  clock.advance_ms(399);
  tb(R"({"t":"panel","k":"menu"})");
  EXPECT_FALSE(popup()) << "within 400 ms the same kind does not reopen";
  clock.advance_ms(1);
  tb(R"({"t":"panel","k":"menu"})");
  EXPECT_TRUE(popup());
  tb(R"({"t":"panel","k":"shields"})");
  EXPECT_EQ(st().popup.kind, "shields") << "another kind replaces the open popup";
  clock.advance_ms(400);  // the menu was closed by the replacement just now
  tb(R"({"t":"panel","k":"whatever"})");
  EXPECT_EQ(st().popup.kind, "menu");
  // closepop followed by the button's own click: the guard keeps it shut.
  tb(R"({"t":"closepop"})");
  tb(R"({"t":"panel","k":"menu"})");
  EXPECT_FALSE(popup());
  EXPECT_GT(factory.for_tab(st().tabs[0].id)->focus_count, 0) << "focus goes back to the page";
}

TEST_F(PopupsTest, AMeasuredPopupEndsWithItsContentInsideTheWindow) {
  start();  // a 1280 x 800 window, toolbar 85 px
  tb(R"({"t":"panel","k":"shields"})");
  program(R"({"t":"popsize","k":"shields","h":428.4})");
  EXPECT_EQ(popup()->bounds, (Rect{932, 85, 340, 429})) << "shrinks to its content";
  program(R"({"t":"popsize","k":"shields","h":545})");
  EXPECT_EQ(popup()->bounds, (Rect{932, 85, 340, 545})) << "grows when its text needs more";
  // [report, height it gives]: the window's bottom edge and a floor bound it.
  const std::pair<std::string, int> cases[] = {
      {R"({"t":"popsize","k":"shields","h":5000})", 800 - 85 - 8},
      {R"({"t":"popsize","k":"shields","h":-3})", 40},
      {R"({"t":"popsize","k":"shields","h":"big"})", 40},
      {R"({"t":"popsize","k":"menu","h":100})", 40},  // not the open kind: unchanged
  };
  for (const auto& [msg, want] : cases) {
    program(msg);
    EXPECT_EQ(popup()->bounds.height, want) << msg;
  }
  // The downloads popup follows its list as rows come and go.
  tb(R"({"t":"panel","k":"downloads"})");
  program(R"({"t":"popsize","k":"downloads","h":99})");
  EXPECT_EQ(popup()->bounds.height, 99);
  // Kinds sized from what the program knows keep their size.
  tb(R"({"t":"panel","k":"find"})");
  const Rect find = popup()->bounds;
  program(R"({"t":"popsize","k":"find","h":300})");
  EXPECT_EQ(popup()->bounds, find);
}

TEST_F(PopupsTest, TabSearchKeyAndDownloadsIgnoreTheGuard) {
  start();
  key("A");
  EXPECT_EQ(st().popup.kind, "tabsearch");
  key("A");
  EXPECT_FALSE(popup());
  key("A");
  EXPECT_EQ(st().popup.kind, "tabsearch") << "no 400 ms rule for the tab-search key";
  key("dlp");
  EXPECT_EQ(st().popup.kind, "downloads");
  key("dlp");
  EXPECT_EQ(st().popup.kind, "downloads");
  key("c");
  EXPECT_FALSE(popup());
}

TEST_F(PopupsTest, PanelQueriesByKind) {
  data->toggle_bookmark("https://www.Shop.test/a b", "S");
  data->add_download("https://d.test/1", "/tmp/1");
  data->add_download("https://d.test/2", "/tmp/2");
  start_urls = std::vector<std::string>{"https://www.Shop.test/a b"};
  start();
  const std::uint64_t id = st().tabs[0].id;
  send(AppEvent::title_changed(id, "Shop & Co"));
  send(AppEvent::blocked_request(id));
  key("zi");
  tb(R"({"t":"panel","k":"menu"})");
  EXPECT_EQ(popup_url(), "http://tovra.localhost/panel?k=menu&z=110&b=1&u=");
  EXPECT_EQ(popup()->bounds, (Rect{972, 85, 300, 500}));
  EXPECT_EQ(popup()->background, 0xE9E8E6u);
  tb(R"({"t":"panel","k":"shields"})");
  EXPECT_EQ(popup_url(), "http://tovra.localhost/panel?k=shields&host=shop.test&n=1");
  program(R"({"t":"tab","id":)" + std::to_string(id) + R"(,"v":"g4"})");
  program(R"({"t":"tab","id":)" + std::to_string(id) + R"(,"v":"mute"})");
  tb(R"({"t":"tabmenu","id":)" + std::to_string(id) + R"(,"x":40.5,"y":12})");
  EXPECT_EQ(popup_url(), "http://tovra.localhost/panel?k=tabmenu&id=1&g=4&p=0&m=1");
  EXPECT_EQ(popup()->bounds, (Rect{40, 97, 228, 376}));
  program(R"({"t":"group","n":4,"v":"name","name":"Ä b"})");
  tb(R"({"t":"gedit","n":4,"x":10,"y":0})");
  EXPECT_EQ(popup_url(), "http://tovra.localhost/panel?k=group&n=4&name=%C3%84+b");
  send(AppEvent::icon_changed(id, "https://www.shop.test/i.png"));
  key("A");
  EXPECT_EQ(popup_url(),
            "http://tovra.localhost/panel?k=tabsearch&d=" +
                form_urlencode(R"([{"id":1,"title":"Shop & Co","url":"https://www.Shop.test/a b","on":true,"pin":false,"st":"awake","icon":"https://www.shop.test/i.png"}])"));
  EXPECT_EQ(popup()->bounds, (Rect{8, 38, 380, 110}));
  key("dlp");
  EXPECT_EQ(popup_url(), "http://tovra.localhost/panel?k=downloads");
  EXPECT_EQ(popup()->bounds, (Rect{932, 85, 340, 186}));
  key("f");
  EXPECT_EQ(popup_url(), "http://tovra.localhost/panel?k=find");
  // Private tabs never show as bookmarked; internal pages have no host.
  program(R"({"t":"private","v":"https://www.Shop.test/a b"})");
  EXPECT_EQ(counters.icons.get("shop.test"), "https://www.shop.test/i.png") << "kept for the pages, by site";
  for (const auto& t : st().tabs)
    if (t.is_private) send(AppEvent::icon_changed(t.id, "https://www.shop.test/private.png"));
  EXPECT_EQ(counters.icons.get("shop.test"), "https://www.shop.test/i.png") << "never from a private tab";
  key("A");
  EXPECT_NE(popup_url().find(form_urlencode(R"("st":"awake","icon":""})")), std::string::npos)
      << "a private tab's icon stays out of the list";
  tb(R"({"t":"panel","k":"menu"})");
  EXPECT_EQ(popup_url(), "http://tovra.localhost/panel?k=menu&z=100&b=0&u=");
  tb(R"({"t":"settings"})");
  tb(R"({"t":"panel","k":"shields"})");
  EXPECT_EQ(popup_url(), "http://tovra.localhost/panel?k=shields&host=&n=0");
}

TEST_F(PopupsTest, MenuWithAReadyUpdateIsTallerAndNamesIt) {
  hooks.ready_update_version = [] { return std::optional<std::string>("2.0 beta"); };
  start();
  tb(R"({"t":"panel","k":"menu"})");
  EXPECT_EQ(popup_url(), "http://tovra.localhost/panel?k=menu&z=100&b=0&u=2.0+beta");
  EXPECT_EQ(popup()->bounds.height, 538);
}

TEST_F(PopupsTest, FailedCreationLeavesNoPopup) {
  factory.fail_popups = true;
  start();
  tb(R"({"t":"panel","k":"menu"})");
  EXPECT_FALSE(st().popup.view);
  EXPECT_EQ(st().popup.kind, "");
  tb(R"({"t":"suggest","v":"abc"})");
  EXPECT_FALSE(st().popup.view);
}

TEST_F(PopupsTest, SuggestionsOpenUpdateInPlaceAndClose) {
  for (int i = 0; i < 8; ++i) data->toggle_bookmark("https://news" + std::to_string(i) + ".test/", "N");
  start();
  tb(R"({"t":"panel","k":"shields"})");
  tb(R"({"t":"suggest","v":"news","ni":true})");
  ASSERT_EQ(st().popup.kind, "suggest");
  auto sug = popup();
  EXPECT_EQ(sug->bounds, (Rect{112, 83, 1056, 304}));
  EXPECT_EQ(sug->focus_count, 0) << "typing stays in the address field";
  EXPECT_EQ(popup_url().rfind("http://tovra.localhost/panel?k=suggest&s=-1&d=", 0), 0u);
  tb(R"({"t":"sugkey","k":"down"})");
  tb(R"({"t":"sugkey","k":"up"})");
  tb(R"({"t":"sugkey","k":"up"})");
  EXPECT_EQ(sug->scripts, (std::vector<std::string>{"setSel(0)", "setSel(-1)", "setSel(-1)"}));
  tb(R"({"t":"suggest","v":"news1","ni":true})");
  EXPECT_EQ(popup(), sug) << "the open list is replaced in place";
  EXPECT_EQ(sug->bounds.height, 94);
  EXPECT_EQ(sug->scripts.back().rfind("setList([", 0), 0u);
  EXPECT_NE(sug->scripts.back().find("\"search\":\"news1\""), std::string::npos);
  EXPECT_EQ(st().suggestions.selected, -1);
  tb(R"({"t":"suggest","v":"   "})");
  EXPECT_FALSE(popup());
  // Empty text leaves another kind of popup alone; a minimized window shows nothing.
  key("f");
  tb(R"({"t":"suggest","v":""})");
  EXPECT_EQ(st().popup.kind, "find");
  key("c");
  window.mini = true;
  tb(R"({"t":"suggest","v":"news"})");
  EXPECT_FALSE(popup());
}

TEST_F(PopupsTest, TabChangingActionsClosePopupsButMenuZoomDoesNot) {
  start();
  tb(R"({"t":"panel","k":"menu"})");
  auto menu = popup();
  program(R"({"t":"menu","v":"zoomin"})");
  program(R"({"t":"menu","v":"zoomin"})");
  ASSERT_TRUE(popup());
  EXPECT_EQ(menu->scripts, (std::vector<std::string>{
                               "document.getElementById('zv').textContent='110%'",
                               "document.getElementById('zv').textContent='125%'"}));
  key("z0");
  EXPECT_EQ(menu->scripts.back(), "document.getElementById('zv').textContent='100%'");
  program(R"({"t":"menu","v":"print"})");
  EXPECT_FALSE(popup());
  for (const char* close_key : {"t", "N", "T", "n", "p", "g1", "B", "d"}) {
    clock.advance_ms(1000);
    tb(R"({"t":"panel","k":"shields"})");
    ASSERT_TRUE(popup()) << close_key;
    key(close_key);
    EXPECT_FALSE(popup()) << close_key;
  }
  key("f");
  key("zi");
  EXPECT_TRUE(popup()->scripts.empty()) << "keys update the figure only in the menu";
}

// A press in the page (the window reports it) ends whatever floats over it,
// and the address field stops editing; the program's own moves do not.
TEST_F(PopupsTest, APressInThePageClosesEveryPopupAndLeavesTheAddressField) {
  start();
  const std::uint64_t tab = id_at(0);
  const std::string leave = "window.leaveAddr&&leaveAddr()";
  auto leaves = [&] { return toolbar()->scripts_with(leave).size(); };
  // [what opens it, the kind that opens]
  const std::pair<std::function<void()>, std::string> kinds[] = {
      {[&] { tb(R"({"t":"panel","k":"menu"})"); }, "menu"},
      {[&] { tb(R"({"t":"panel","k":"shields"})"); }, "shields"},
      {[&] { tb(R"({"t":"tabmenu","id":)" + std::to_string(tab) + R"(,"x":40,"y":0})"); }, "tabmenu"},
      {[&] { tb(R"({"t":"gedit","n":1,"x":40,"y":0})"); }, "group"},
      {[&] { key("f"); }, "find"},
      {[&] { key("A"); }, "tabsearch"},
      {[&] { key("dlp"); }, "downloads"},
      {[&] { tb(R"({"t":"suggest","v":"news"})"); }, "suggest"},
  };
  for (const auto& [open, kind] : kinds) {
    clock.advance_ms(1000);
    open();
    ASSERT_EQ(st().popup.kind, kind);
    auto view = popup();
    const std::size_t before = leaves();
    send(AppEvent::page_focused(tab));
    EXPECT_FALSE(popup()) << kind;
    EXPECT_TRUE(view->closed) << kind;
    EXPECT_TRUE(st().suggestions.rows.empty()) << kind;
    EXPECT_EQ(leaves(), before + 1) << kind << ": the address field is told";
  }
  // A report for a page that is not in front (it came late) changes nothing.
  tb(R"({"t":"panel","k":"menu"})");
  send(AppEvent::page_focused(tab + 100));
  EXPECT_EQ(st().popup.kind, "menu");
}

// The bars a popup hangs from move (vertical tabs, the bookmarks bar): it
// would stay where it was, under the side panel or over the wrong row.
TEST_F(PopupsTest, APopupClosesWhenTheBarsMove) {
  start();
  const std::pair<const char*, const char*> changes[] = {
      {R"({"t":"set","k":"vertical_tabs","v":true})", "vertical tabs on"},
      {R"({"t":"set","k":"bookmarks_bar","v":true})", "bookmarks bar on"},
      {R"({"t":"set","k":"vertical_tabs","v":false})", "vertical tabs off"},
      {R"({"t":"set","k":"bookmarks_bar","v":false})", "bookmarks bar off"},
  };
  for (const auto& [msg, what] : changes) {
    clock.advance_ms(1000);
    key("A");
    ASSERT_EQ(st().popup.kind, "tabsearch") << what;
    program(msg);
    EXPECT_FALSE(popup()) << what;
  }
  // A setting that moves nothing leaves it open.
  key("A");
  program(R"({"t":"set","k":"search","v":"duckduckgo"})");
  EXPECT_EQ(st().popup.kind, "tabsearch");
}

// Closing the find bar ends the search in the page it ran in, even when
// another tab is in front by then.
TEST_F(PopupsTest, ClosingTheFindBarEndsTheSearchInItsPage) {
  start();
  open_sites(2);
  const auto searched = factory.for_tab(st().tabs[active()].id);
  const std::string stop = "getSelection().removeAllRanges()";
  key("f");
  popup_says(R"({"t":"find","v":"needle","back":false})");
  ASSERT_TRUE(searched->scripts_with(stop).empty());
  key("c");
  EXPECT_EQ(searched->scripts_with(stop).size(), 1u) << "Escape in the bar";
  clock.advance_ms(1000);
  key("f");
  popup_says(R"({"t":"find","v":"needle","back":false})");
  key("p");  // another tab comes to the front and the bar closes
  EXPECT_FALSE(popup());
  EXPECT_EQ(searched->scripts_with(stop).size(), 2u) << "the tab that was searched, not the one in front";
  // A bar that searched nothing has nothing to end.
  clock.advance_ms(1000);
  key("f");
  key("c");
  EXPECT_EQ(searched->scripts_with(stop).size(), 2u);
}

}  // namespace
}  // namespace tovra::testing
