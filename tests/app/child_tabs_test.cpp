// Tabs that pages open: their place beside the opener, the popups a page is
// refused without the user's click, and the page's own context menu.
#include "app/app_fixture.h"
#include "app/popups.h"

namespace tovra::testing {
namespace {

class ChildTabsTest : public AppTest {
 protected:
  void three() {
    start_urls = std::vector<std::string>{"https://a.test/", "https://b.test/", "https://c.test/"};
    start();
  }
  void from_page(const std::string& url, std::size_t opener, bool background = false, bool gesture = true) {
    send(AppEvent::open_from_page(url, id_at(opener), background, gesture));
  }
  const Tab& tab(std::size_t i) const { return st().tabs.at(i); }
  // The address of a panel popup's query key, or "" when it has none.
  std::string query_of_popup() const {
    auto p = popup();
    return p && !p->navigations.empty() ? p->navigations.back() : std::string();
  }
  void context(event::ContextMenu m) {
    m.tab_id = st().tabs[active()].id;
    send(AppEvent::context_menu(std::move(m)));
  }
};

TEST_F(ChildTabsTest, LinksOpenBesideTheirOpenerInOrderAndInItsGroup) {
  three();
  key("g1");
  program(R"({"t":"tab","id":)" + std::to_string(id_at(0)) + R"(,"v":"g2"})");
  from_page("https://a.test/1", 0, true);
  from_page("https://a.test/2", 0, true);
  EXPECT_EQ(urls(), (std::vector<std::string>{"https://a.test/", "https://a.test/1", "https://a.test/2",
                                               "https://b.test/", "https://c.test/"}));
  EXPECT_EQ(active(), 0u) << "a background tab leaves the opener in front";
  EXPECT_EQ(tab(1).group, 2) << "children join the opener's group";
  EXPECT_EQ(tab(2).opener, id_at(0));
  // A tab opened in front from the last child goes beside that child.
  from_page("https://a.test/3", 2);
  EXPECT_EQ(tab(3).url, "https://a.test/3");
  EXPECT_EQ(active(), 3u);
  // A pinned opener's children go after the pinned tabs, never among them.
  program(R"({"t":"tab","id":)" + std::to_string(id_at(4)) + R"(,"v":"pin"})");
  program(R"({"t":"tab","id":)" + std::to_string(id_at(5)) + R"(,"v":"pin"})");
  ASSERT_TRUE(tab(0).pinned && tab(1).pinned);
  from_page("https://x.test/", 0, true);
  EXPECT_EQ(tab(2).url, "https://x.test/");
  EXPECT_FALSE(tab(2).pinned);
}

TEST_F(ChildTabsTest, APopupWithoutAClickIsHeldUntilTheUserOpensIt) {
  three();
  key("g2");
  const std::size_t before = st().tabs.size();
  from_page("https://pop.test/1", 1, false, /*gesture=*/false);
  from_page("https://pop.test/2", 1, false, /*gesture=*/false);
  EXPECT_EQ(st().tabs.size(), before);
  EXPECT_EQ(snapshot()["pb"], 2);
  // The sign's popup lists them; the page that made them is not asked.
  tb(R"({"t":"panel","k":"popups"})");
  ASSERT_TRUE(popup());
  EXPECT_NE(query_of_popup().find("pop.test%2F2"), std::string::npos) << query_of_popup();
  popup_says(R"({"t":"popups","v":"open","i":1})");
  ASSERT_EQ(st().tabs.size(), before + 1);
  EXPECT_EQ(tab(2).url, "https://pop.test/2");
  EXPECT_EQ(active(), 2u);
  EXPECT_FALSE(popup());
  key("g2");
  EXPECT_EQ(snapshot()["pb"], 1);
  // A new page in the tab starts with a clean slate.
  send(AppEvent::navigation(id_at(1), "https://b.test/next", true));
  EXPECT_EQ(snapshot()["pb"], 0);
  // Other senders, and stale choices, open nothing.
  from_page("https://pop.test/3", 1, false, false);
  tb(R"({"t":"popups","v":"open","i":0})");
  popup_says(R"({"t":"popups","v":"open","i":0})");
  EXPECT_EQ(st().tabs.size(), before + 1);
}

TEST_F(ChildTabsTest, AlwaysAllowKeepsTheSiteInItsListAndOpensWhatWasHeld) {
  three();
  key("g2");
  from_page("https://pop.test/1", 1, false, false);
  tb(R"({"t":"panel","k":"popups"})");
  popup_says(R"({"t":"popups","v":"allow"})");
  EXPECT_EQ(settings->get().allow_popups, (std::vector<std::string>{"b.test"}));
  EXPECT_EQ(tab(2).url, "https://pop.test/1");
  key("g2");
  from_page("https://pop.test/2", 1, false, false);
  EXPECT_EQ(tab(3).url, "https://pop.test/2") << "the allowed site opens without a click";
  // Another site is still held; a private tab is never remembered.
  key("g1");
  from_page("https://pop.test/3", 0, false, false);
  EXPECT_EQ(snapshot()["pb"], 1);
  program(R"({"t":"private","v":"https://p.test/"})");
  const std::size_t priv = active();
  from_page("https://pop.test/4", priv, false, false);
  clock.advance_ms(kPopupReopenGuardMs);
  tb(R"({"t":"panel","k":"popups"})");
  EXPECT_NE(query_of_popup().find("&p=1"), std::string::npos) << "no Always allow in a private tab";
  popup_says(R"({"t":"popups","v":"allow"})");
  EXPECT_EQ(settings->get().allow_popups, (std::vector<std::string>{"b.test"}));
}

TEST_F(ChildTabsTest, ContextMenuRowsActOnWhatWasUnderThePointer) {
  three();
  key("g1");
  event::ContextMenu on_link;
  on_link.link = "https://a.test/linked";
  on_link.link_text = "Linked page";
  on_link.x = 300;
  on_link.y = 400;
  context(on_link);
  ASSERT_TRUE(popup());
  EXPECT_EQ(popup()->options.bounds.x, 300);
  EXPECT_NE(query_of_popup().find("k=ctx"), std::string::npos);
  EXPECT_NE(query_of_popup().find("&l=1"), std::string::npos);
  popup_says(R"({"t":"ctx","v":"newtab","url":"https://evil.test/"})");
  EXPECT_EQ(tab(1).url, "https://a.test/linked") << "the stored link, never one the menu names";
  EXPECT_EQ(active(), 0u) << "opened behind, beside its page";
  EXPECT_FALSE(popup());
  // Rows the engine does (copy, save) go to the tab's page.
  context(on_link);
  popup_says(R"({"t":"ctx","v":"copylink"})");
  context(on_link);
  popup_says(R"({"t":"ctx","v":"bmlink"})");
  EXPECT_TRUE(data->is_bookmarked("https://a.test/linked"));
  context(on_link);
  popup_says(R"({"t":"ctx","v":"bmlink"})");
  EXPECT_TRUE(data->is_bookmarked("https://a.test/linked")) << "a second choice never removes it";
  EXPECT_EQ(factory.for_tab(id_at(0))->actions, (std::vector<PageAction>{PageAction::kCopyLink}));
  // A selection searches with the chosen engine, in front beside the page.
  event::ContextMenu on_text;
  on_text.selection = "  tiny\n  owls ";
  context(on_text);
  EXPECT_NE(query_of_popup().find("&s=tiny+owls"), std::string::npos) << query_of_popup();
  popup_says(R"({"t":"ctx","v":"search"})");
  EXPECT_EQ(tab(2).url, "https://duckduckgo.com/?q=tiny+owls") << "after the link opened before it";
  EXPECT_EQ(active(), 2u);
}

TEST_F(ChildTabsTest, ContextMenuOffersOnlyWebAddressesAndOnlyToItsOwnPage) {
  three();
  key("g1");
  const std::size_t before = st().tabs.size();
  event::ContextMenu m;
  for (const char* bad : {"http://tovra.localhost/panel?k=shields", "javascript:alert(1)", "file:///etc/passwd"}) {
    m.link = bad;
    m.image = bad;
    context(m);
    ASSERT_TRUE(popup()) << bad;
    EXPECT_EQ(query_of_popup().find("&l=1"), std::string::npos) << bad;
    EXPECT_EQ(query_of_popup().find("&i=1"), std::string::npos) << bad;
    for (const char* v : {"newtab", "private", "openimg", "bmlink"}) {
      context(m);
      popup_says(R"({"t":"ctx","v":")" + std::string(v) + R"("})");
    }
  }
  EXPECT_EQ(st().tabs.size(), before);
  EXPECT_TRUE(data->bookmarks().empty());
  // The menu of a tab in the background, or a ctx choice with no menu open, does nothing.
  m.link = "https://a.test/x";
  m.tab_id = id_at(2);
  send(AppEvent::context_menu(m));
  EXPECT_FALSE(popup());
  popup_says(R"({"t":"ctx","v":"newtab"})");
  EXPECT_EQ(st().tabs.size(), before);
}

}  // namespace
}  // namespace tovra::testing
