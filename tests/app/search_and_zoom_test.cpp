// Search engines the user adds and their keywords, inline completion as the
// toolbar receives it, and zoom remembered per site.
#include "app/app_fixture.h"
#include "settings/site_zoom.h"

namespace tovra::testing {
namespace {

class SearchAndZoomTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    start_urls = std::vector<std::string>{"https://page.test/a"};
  }
  std::shared_ptr<ViewRecord> view(std::size_t i = 0) const { return factory.for_tab(st().tabs.at(i).id); }
  void load(std::size_t i, const std::string& url) {
    send(AppEvent::navigation(id_at(i), url, true));
    send(AppEvent::navigation(id_at(i), url, false));
  }
};

TEST_F(SearchAndZoomTest, KeywordsAndTheUsersDefaultEngine) {
  start();
  program(R"({"t":"engine_add","name":"Wiki","kw":"W","url":"https://wiki.test/s?q=%s"})");
  program(R"({"t":"engine_add","name":"Mine","kw":"m","url":"http://tovra.localhost/settings?%s"})");
  EXPECT_EQ(settings->get().engines, (std::vector<std::string>{"w https://wiki.test/s?q=%s Wiki"}));
  tb(R"({"t":"nav","v":"w cats"})");
  EXPECT_EQ(view()->navigations.back(), "https://wiki.test/s?q=cats");
  tb(R"({"t":"nav","v":"m cats"})");
  EXPECT_EQ(view()->navigations.back(), "https://duckduckgo.com/?q=m+cats") << "refused engines do nothing";

  set("search", "w");
  tb(R"({"t":"nav","v":"two words"})");
  EXPECT_EQ(view()->navigations.back(), "https://wiki.test/s?q=two+words");
  program(R"({"t":"go","v":"new tab words"})");
  EXPECT_EQ(view()->navigations.back(), "https://wiki.test/s?q=new+tab+words");

  program(R"({"t":"engine_del","kw":"w"})");
  EXPECT_TRUE(settings->get().engines.empty());
  EXPECT_EQ(settings->get().search, "duckduckgo") << "the default went with its engine";
}

TEST_F(SearchAndZoomTest, TheFieldIsOfferedTheRestOfAVisitedHost) {
  data->add_visit("https://shop.test/cart", "Cart");
  start();
  tb(R"({"t":"suggest","v":"sh"})");
  EXPECT_EQ(toolbar()->scripts_with("window.inlineComplete").back(),
            R"(window.inlineComplete&&inlineComplete("sh","op.test"))");
  ASSERT_TRUE(popup());
  EXPECT_NE(popup()->navigations.at(0).find("k=suggest&s=0&"), std::string::npos) << "the Go row is preselected";
  EXPECT_EQ(st().suggestions.selected, 0);
  tb(R"({"t":"nav","v":"shop.test"})");
  EXPECT_EQ(view()->navigations.back(), "https://shop.test");

  tb(R"({"t":"suggest","v":"sh","ni":true})");
  EXPECT_EQ(toolbar()->scripts_with("window.inlineComplete").back(),
            R"(window.inlineComplete&&inlineComplete("sh",""))");
}

TEST_F(SearchAndZoomTest, ZoomIsRememberedPerSiteButNotFromPrivateTabs) {
  start();
  load(0, "https://page.test/a");
  key("zi");
  key("zi");
  EXPECT_EQ(site_zoom_of(settings->get().site_zoom, "page.test"), 125);

  load(0, "https://other.test/");
  EXPECT_DOUBLE_EQ(st().tabs[0].zoom, 1.0);
  EXPECT_DOUBLE_EQ(view()->zoom, 1.0);
  load(0, "https://www.page.test/b");
  EXPECT_DOUBLE_EQ(view()->zoom, 1.25) << "the site, with or without www";

  tb(R"({"t":"open","v":"https://page.test/c"})");
  load(1, "https://page.test/c");
  EXPECT_DOUBLE_EQ(view(1)->zoom, 1.25) << "a new tab on the site";
  key("z0");
  EXPECT_EQ(site_zoom_of(settings->get().site_zoom, "page.test"), std::nullopt) << "100 % is forgotten";
  EXPECT_DOUBLE_EQ(view(0)->zoom, 1.0) << "the site's other tab follows";

  program(R"({"t":"private","v":"https://secret.test/"})");
  const std::size_t priv = active();
  ASSERT_TRUE(st().tabs[priv].is_private);
  load(priv, "https://secret.test/");
  key("zi");
  EXPECT_TRUE(settings->get().site_zoom.empty()) << "a private tab tells the store nothing";
  load(priv, "https://elsewhere.test/");
  EXPECT_DOUBLE_EQ(st().tabs[priv].zoom, 1.1) << "it keeps its zoom for the tab";
}

TEST_F(SearchAndZoomTest, TheHomeButtonFollowsItsSetting) {
  start();
  EXPECT_EQ(snapshot()["home_btn"], false);
  set("home_button", true);
  key("c");  // any event lets the loop push the change
  EXPECT_EQ(snapshot()["home_btn"], true);
  set("home", "example.org/start");
  tb(R"({"t":"key","k":"home"})");
  EXPECT_EQ(view()->navigations.back(), "https://example.org/start");
}

}  // namespace
}  // namespace tovra::testing
