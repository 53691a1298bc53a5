#include <algorithm>
#include <filesystem>

#include "app/app_fixture.h"
#include "app/session.h"
#include "core/files.h"

namespace tovra::testing {
namespace {

class PageCommandsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    start_urls = std::vector<std::string>{"https://page.test/a"};
  }
  std::shared_ptr<ViewRecord> view() const { return factory.for_tab(st().tabs.at(0).id); }
};

TEST_F(PageCommandsTest, ZoomSteps) {
  start();
  struct Step {
    const char* code;
    double factor;
  } steps[] = {{"zi", 1.1}, {"zi", 1.25}, {"z0", 1.0}, {"zo", 0.9}, {"zo", 0.8}, {"zo", 0.75},
               {"zo", 0.67}, {"zo", 0.5}, {"zo", 0.5}, {"z0", 1.0}};
  for (const auto& s : steps) {
    key(s.code);
    EXPECT_DOUBLE_EQ(st().tabs[0].zoom, s.factor) << s.code;
    EXPECT_DOUBLE_EQ(view()->zoom, s.factor) << s.code;
  }
  for (int i = 0; i < 15; ++i) key("zi");
  EXPECT_DOUBLE_EQ(st().tabs[0].zoom, 3.0);
  // A factor off the steps counts as 100 %; selecting re-applies a non-default zoom.
  const_cast<AppState&>(st()).tabs[0].zoom = 1.33;
  key("zi");
  EXPECT_DOUBLE_EQ(st().tabs[0].zoom, 1.1);
  key("t");
  view()->zoom = 1.0;
  key("g1");
  EXPECT_DOUBLE_EQ(view()->zoom, 1.1);
}

TEST_F(PageCommandsTest, ATabWhosePageWasUnloadedKeepsItsZoom) {
  start();
  key("zi");
  key("t");
  // The governor unloads the background tab: its webview goes, its record stays.
  hooks.governor_pass_fn = [first = id_at(0)](const AppState&) {
    return GovernorPlan{{0, {{first, TabChange::kUnload, ""}}}, std::nullopt};
  };
  key("c");
  ASSERT_FALSE(st().tabs[0].webview);
  hooks.governor_pass_fn = nullptr;
  key("g1");
  ASSERT_NE(view(), nullptr);
  EXPECT_DOUBLE_EQ(view()->zoom, 1.1);
}

TEST_F(PageCommandsTest, FindScripts) {
  start();
  program(R"({"t":"find","v":"it's \"x\"","back":true})");
  EXPECT_EQ(view()->scripts.back(), R"(window.find("it's \"x\"",false,true,true,false,false,false))");
  program(R"({"t":"find","v":""})");
  EXPECT_EQ(view()->scripts.back(), "getSelection().removeAllRanges()");
}

TEST_F(PageCommandsTest, FullScreenDevToolsPrintAndSource) {
  start();
  key("fs");
  EXPECT_TRUE(window.full);
  program(R"({"t":"menu","v":"fullscreen"})");
  EXPECT_FALSE(window.full);
  key("dev");
  EXPECT_EQ(view()->devtools, 1);
  program(R"({"t":"menu","v":"print"})");
  key("print");
  EXPECT_EQ(view()->prints, 2) << "the menu row and Ctrl+P both bring the preview";
  key("src");
  EXPECT_EQ(st().tabs.back().url, "view-source:https://page.test/a");
  EXPECT_FALSE(st().tabs.back().is_private);
  const std::size_t n = st().tabs.size();
  key("src");  // a view-source page is not http(s)
  key("h");
  key("src");  // nor is an internal page
  EXPECT_EQ(st().tabs.size(), n + 1);
}

TEST_F(PageCommandsTest, APrivateTabsSourceStaysPrivate) {
  start();
  program(R"({"t":"private","v":"https://secret.test/inbox"})");
  ASSERT_TRUE(st().active_tab()->is_private);
  key("src");
  const Tab& source = st().tabs.back();
  EXPECT_EQ(source.url, "view-source:https://secret.test/inbox");
  EXPECT_TRUE(source.is_private) << "fetched with the ordinary profile's cookies";
  send(AppEvent::navigation(source.id, source.url, false));
  send(AppEvent::title_changed(source.id, "secret.test/inbox"));
  EXPECT_TRUE(data->history().empty());
}

TEST_F(PageCommandsTest, OpenFileUsesThePickerAndAFileUrl) {
  start();
  key("open");  // cancelled
  EXPECT_EQ(st().tabs.size(), 1u);
  desktop.file = "/home/u/My Docs/a#1.html";
  key("open");
  EXPECT_EQ(st().tabs.back().url, "file:///home/u/My%20Docs/a%231.html");
}

TEST_F(PageCommandsTest, ATabThatOnlyDownloadedGoesWithoutATrace) {
  start_urls = std::vector<std::string>{"https://page.test/a", "https://page.test/b"};
  start();
  key("g1");  // the links' page, not the last tab
  const std::uint64_t links = id_at(0);
  // Behind the active tab: it goes, and the active tab stays in front.
  send(AppEvent::open_from_page("https://page.test/f.zip", links, /*background=*/true));
  const std::uint64_t behind = id_at(1);  // beside the page that opened it
  send(AppEvent::navigation(behind, "https://page.test/f.zip", true));
  send(AppEvent::navigation(behind, "", false));  // the load ended with nothing shown
  send(AppEvent::tab_only_downloaded(behind));
  ASSERT_EQ(st().tabs.size(), 2u);
  EXPECT_EQ(active(), 0u);
  EXPECT_TRUE(factory.for_tab(behind)->closed);
  // In front: the tab shown before it takes the window back, not its neighbour.
  send(AppEvent::open_from_page("https://page.test/g.zip", links));
  ASSERT_EQ(active(), 1u);
  send(AppEvent::tab_only_downloaded(id_at(1)));
  ASSERT_EQ(st().tabs.size(), 2u);
  EXPECT_EQ(active(), 0u);
  EXPECT_TRUE(view()->visible);
  // Nothing of either is kept: no closed tab to reopen, no visit, no saved tab.
  EXPECT_TRUE(st().closed.empty());
  const std::vector<Visit> history = data->history();
  EXPECT_TRUE(std::none_of(history.begin(), history.end(),
                           [](const Visit& v) { return v.url.find(".zip") != std::string::npos; }));
  for (const SavedTab& t : session_from_state(st()).tabs) EXPECT_EQ(t.url.find(".zip"), std::string::npos);
  // A tab whose page is gone already, or unknown, changes nothing.
  send(AppEvent::tab_only_downloaded(999));
  EXPECT_EQ(st().tabs.size(), 2u);
}

TEST_F(PageCommandsTest, TheOnlyTabThatOnlyDownloadedBecomesANewTab) {
  start_urls = std::vector<std::string>{"about:blank"};
  start();
  send(AppEvent::tab_only_downloaded(id_at(0)));
  ASSERT_EQ(st().tabs.size(), 1u);
  EXPECT_EQ(factory.for_tab(id_at(0))->navigations.back(), "http://tovra.localhost/newtab");
  // The download's own news opens the list.
  send(AppEvent::download_changed(true));
  EXPECT_EQ(st().popup.kind, "downloads");
}

TEST_F(PageCommandsTest, ExtensionsAddAndRemove) {
  std::vector<std::string> loaded, removed;
  hooks.load_extension = [&](const std::string& f) {
    loaded.push_back(f);
    return Status::ok();
  };
  hooks.remove_extensions_named = [&](const std::string& n) { removed.push_back(n); };
  const std::string ext = path("ext"), plain = path("plain");
  files::make_dirs(ext);
  files::make_dirs(plain);
  EXPECT_TRUE(files::write(files::join(ext, "manifest.json"), R"({"name":"Dark Reader","version":"1"})").is_ok());
  settings->add_extension("/gone/ext");
  start();
  EXPECT_EQ(loaded, (std::vector<std::string>{"/gone/ext"})) << "loaded at start";
  desktop.folder = plain;
  program(R"({"t":"addext"})");
  desktop.folder = ext;
  program(R"({"t":"addext"})");
  EXPECT_EQ(loaded, (std::vector<std::string>{"/gone/ext", ext}));
  EXPECT_EQ(settings->get().extensions, (std::vector<std::string>{"/gone/ext", ext}));
  program(R"({"t":"rmext","v":")" + ext + R"("})");
  program(R"({"t":"rmext","v":"/gone/ext"})");
  EXPECT_EQ(removed, (std::vector<std::string>{"Dark Reader"}));
  EXPECT_TRUE(settings->get().extensions.empty());
}

TEST_F(PageCommandsTest, ContentWebviewsGetTheKeyScriptMuteAndBackground) {
  hooks.content_created = [](Webview& w, std::uint64_t, std::string_view) { w.add_init_script("fingerprint"); };
  start();
  ASSERT_EQ(view()->init_scripts.size(), 2u);
  EXPECT_EQ(view()->init_scripts[1], "fingerprint");
  const std::uint64_t id = st().tabs[0].id;
  program(R"({"t":"tab","id":)" + std::to_string(id) + R"(,"v":"mute"})");
  EXPECT_TRUE(view()->muted);
  EXPECT_TRUE(snapshot()["tabs"][0]["mute"]);
  set("theme", "dark");
  send(AppEvent::navigation(id, "http://tovra.localhost/settings", true));
  EXPECT_EQ(view()->background, 0x1B1B1Du);
  send(AppEvent::navigation(id, "https://page.test/b", true));
  EXPECT_EQ(view()->background, 0xFFFFFFu);
  send(AppEvent::navigate_tab(id, "http://tovra.localhost/secure?u=x"));
  EXPECT_EQ(view()->navigations.back(), "http://tovra.localhost/secure?u=x");
}

}  // namespace
}  // namespace tovra::testing
