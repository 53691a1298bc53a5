#include "app/app_fixture.h"
#include "core/files.h"

namespace tovra::testing {
namespace {

class MessagesTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    start_urls = std::vector<std::string>{"https://web.test/page"};
  }
  std::uint64_t web() const { return st().tabs.at(0).id; }
  void from_tab(std::uint64_t id, const std::string& text, const std::string& sender = "") {
    send(AppEvent::page_message_from(text, id, sender));
  }
};

TEST_F(MessagesTest, WebPagesMaySendOnlyIconsAndKnownKeys) {
  start();
  struct Case {
    std::string text;
    std::size_t tabs;
    std::string icon;
  } cases[] = {
      {"t", 2, ""},                                  // a key code opens a tab
      {"x", 1, ""},                                  // unknown code
      {"dlp", 1, ""},                                // internal-only code
      {R"({"t":"new"})", 1, ""},                     // JSON is not for web pages
      {R"({"t":"private","v":"https://a.test/"})", 1, ""},
      {"icon:https://web.test/f.ico", 1, "https://web.test/f.ico"},
      {"icon:http://web.test/f.ico", 1, "http://web.test/f.ico"},
      {"icon:javascript:alert(1)", 1, ""},
      {"icon:file:///etc/passwd", 1, ""},
      {"icon:https://web.test/" + std::string(2048 - 17, 'a'), 1, ""},
      {"icon:https://web.test/" + std::string(2047 - 17, 'a'), 1, "https://web.test/" + std::string(2047 - 17, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const std::uint64_t id = web();
    from_tab(id, c.text);
    EXPECT_EQ(st().tabs.size(), c.tabs);
    EXPECT_EQ(st().tabs[0].icon, c.icon);
    while (st().tabs.size() > 1) tb(R"({"t":"close","id":)" + std::to_string(st().tabs.back().id) + "}");
    send(AppEvent::icon_changed(id, ""));
  }
}

TEST_F(MessagesTest, TheSendersAddressDecidesNotTheTabsStoredOne) {
  start();
  key("h");  // the library, an internal page
  const std::uint64_t lib = st().tabs.at(1).id;
  auto del = [&](const std::string& sender) {
    if (data->bookmarks().empty()) data->toggle_bookmark("https://a.test/", "A");
    from_tab(lib, R"({"t":"bm_del","v":"https://a.test/"})", sender);
    return data->bookmarks().empty();
  };
  EXPECT_TRUE(del("")) << "an internal page may send JSON";
  // The tab has already moved on to a web page, though the loop has not seen it yet.
  EXPECT_FALSE(del("https://evil.test/"));
  // Without a reported address, the webview's own is asked.
  factory.for_tab(lib)->url = "https://evil.test/";
  EXPECT_FALSE(del(""));
  // An internal page posting a key code does nothing: it is not JSON.
  from_tab(lib, "t", "http://tovra.localhost/library");
  EXPECT_EQ(st().tabs.size(), 2u);
  from_tab(4242, "t");
  EXPECT_EQ(st().tabs.size(), 2u);
}

TEST_F(MessagesTest, MalformedMessagesDoNothing) {
  start();
  const int before = pushes();
  for (const char* text : {"", "nope", "[]", R"({"t":5})", R"({"v":"x"})", R"({"t":"nosuch"})",
                           R"({"t":"new"} trailing)", R"("new")"}) {
    tb(text);
    program(text);
  }
  EXPECT_EQ(st().tabs.size(), 1u);
  EXPECT_EQ(pushes(), before);
}

TEST_F(MessagesTest, MembersOfAnotherTypeCountAsMissing) {
  start();
  tb(R"({"t":"open","v":"https://two.test/"})");
  const std::uint64_t second = st().tabs[1].id;
  tb(R"({"t":"sel","id":")" + std::to_string(web()) + R"("})");  // id as text: missing = 0
  EXPECT_EQ(active(), 1u);
  tb(R"({"t":"sel","id":)" + std::to_string(web()) + ".0}");  // an integral float is a number
  EXPECT_EQ(active(), 0u);
  program(R"({"t":"tab","id":-1,"v":"close"})");
  tb(R"({"t":"close","id":true})");
  EXPECT_EQ(st().tabs.size(), 2u);
  program(R"({"t":"find","v":"needle","back":"yes"})");
  EXPECT_EQ(factory.for_tab(web())->scripts.back(),
            R"(window.find("needle",false,false,true,false,false,false))");
  program(R"({"t":"find","v":["x"],"back":true})");
  EXPECT_EQ(factory.for_tab(web())->scripts.back(), "getSelection().removeAllRanges()");
  tb(R"({"t":"open","v":7})");  // missing text: the empty search
  EXPECT_EQ(st().tabs.back().url, "https://duckduckgo.com/?q=");
  (void)second;
}

TEST_F(MessagesTest, WindowMessages) {
  start();
  struct Case {
    const char* v;
    int minimizes, toggles, drags;
  } cases[] = {{"min", 1, 0, 0}, {"max", 1, 1, 0}, {"toggle", 1, 2, 0}, {"drag", 1, 2, 1}, {"other", 1, 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    tb(R"({"t":"panel","k":"menu"})");
    ASSERT_TRUE(popup());
    const int before = pushes();
    tb(std::string(R"({"t":"win","v":")") + c.v + R"("})");
    EXPECT_FALSE(popup()) << "every win message closes the popup";
    EXPECT_EQ(window.minimizes, c.minimizes);
    EXPECT_EQ(window.max_toggles, c.toggles);
    EXPECT_EQ(window.drags, c.drags);
    // Nothing the toolbar shows changed yet: a new size reaches it with the
    // resize (DeadlinesTest.MaximizeIsPushedFortyMillisecondsLater).
    EXPECT_EQ(pushes(), before);
    clock.advance_ms(500);
  }
  tb(R"({"t":"win","v":"close"})");
  EXPECT_TRUE(app->exit_requested());
  EXPECT_TRUE(saved_session());
}

TEST_F(MessagesTest, NavigationMessages) {
  start();
  auto view = factory.for_tab(web());
  tb(R"({"t":"nav","v":"  example.org "})");
  EXPECT_EQ(view->navigations.back(), "https://example.org");
  tb(R"({"t":"nav","v":"two words"})");
  EXPECT_EQ(view->navigations.back(), "https://duckduckgo.com/?q=two+words");
  program(R"({"t":"go","v":"tovra://settings#about"})");
  EXPECT_EQ(view->navigations.back(), "http://tovra.localhost/settings#about");
  tb(R"({"t":"back"})");
  tb(R"({"t":"fwd"})");
  tb(R"({"t":"reload"})");
  EXPECT_EQ(view->scripts_with("history."), (std::vector<std::string>{"history.back()", "history.forward()"}));
  EXPECT_EQ(view->reloads, 1);
  key("R");
  EXPECT_EQ(view->hard_reloads, 1);
  key("home");
  EXPECT_EQ(view->navigations.back(), "https://duckduckgo.com/") << "the home setting";
  set("home", "");
  key("home");
  EXPECT_EQ(view->navigations.back(), "http://tovra.localhost/newtab") << "no home page: the new tab page";
  set("search", "startpage");
  tb(R"({"t":"nav","v":"a+b tips"})");
  EXPECT_EQ(view->navigations.back(), "https://www.startpage.com/do/search?q=a%2Bb+tips");
}

TEST_F(MessagesTest, NavUsesTheHighlightedSuggestionRow) {
  data->toggle_bookmark("https://alpha.test/", "Alpha");
  data->toggle_bookmark("https://alps.test/", "Alps");
  start();
  auto view = factory.for_tab(web());
  // "ni": no inline completion, so the first row is the search and nothing is preselected.
  tb(R"({"t":"suggest","v":"alp","ni":true})");
  ASSERT_EQ(st().suggestions.rows.size(), 3u);
  tb(R"({"t":"sugkey","k":"down"})");  // row 0: the typed text
  tb(R"({"t":"nav","v":"alp"})");
  EXPECT_EQ(view->navigations.back(), "https://duckduckgo.com/?q=alp");
  EXPECT_TRUE(st().suggestions.rows.empty()) << "closing the popup forgets the rows";
  tb(R"({"t":"suggest","v":"alp","ni":true})");
  tb(R"({"t":"sugkey","k":"down"})");
  tb(R"({"t":"sugkey","k":"down"})");
  const std::string chosen = st().suggestions.rows[1];
  tb(R"({"t":"nav","v":"alp"})");
  EXPECT_EQ(view->navigations.back(), chosen);
}

TEST_F(MessagesTest, SiteMessagesChangeListsAndReloadTheirOwnSite) {
  start();
  auto view = factory.for_tab(web());
  struct Case {
    std::string msg;
    int reloads;
    std::vector<std::string> shields_off, scripts_off;
  } cases[] = {
      {R"("host":"WEB.test","k":"shield","v":true)", 1, {"web.test"}, {}},
      {R"("host":"web.test","k":"shield","v":true)", 2, {"web.test"}, {}},
      {R"("host":"other.test","k":"scripts","v":true)", 2, {"web.test"}, {"other.test"}},
      {R"("host":"web.test","k":"scripts","v":1)", 3, {"web.test"}, {"other.test"}},
      {R"("host":"other.test","k":"reset")", 3, {"web.test"}, {}},
      {R"("host":"web.test","k":"whatever")", 4, {}, {}},
      {R"("host":"","k":"shield","v":true)", 4, {}, {}},
      {R"("host":")" + std::string(256, 'a') + R"(","k":"shield","v":true)", 4, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msg.substr(0, 40));
    tb(R"({"t":"panel","k":"shields"})");
    program(R"({"t":"site",)" + c.msg + "}");
    EXPECT_FALSE(popup());
    EXPECT_EQ(view->reloads, c.reloads);
    EXPECT_EQ(settings->get().shields_off, c.shields_off);
    EXPECT_EQ(settings->get().scripts_off, c.scripts_off);
    clock.advance_ms(500);
  }
  program(R"({"t":"site","host":"web.test","k":"shield","v":true})");
  EXPECT_EQ(snapshot()["shield_off"], true);
}

TEST_F(MessagesTest, SetMessagesApplySettingsAndTheirSideEffects) {
  int governor = 0;
  hooks.governor_pass_fn = [&](const AppState&) {
    ++governor;
    return GovernorPlan{};
  };
  start();
  governor = 0;
  program(R"({"t":"set","k":"accent","v":"#12ab34"})");
  EXPECT_EQ(toolbar()->scripts_with("document.documentElement").back(),
            "document.documentElement.style.setProperty('--acc','#12ab34')");
  EXPECT_EQ(governor, 2) << "once after set_setting, once in the tail";
  program(R"({"t":"set","k":"accent","v":""})");
  EXPECT_EQ(toolbar()->scripts_with("document.documentElement").back(),
            "document.documentElement.style.removeProperty('--acc')");
  program(R"({"t":"set","k":"theme","v":"dark"})");
  EXPECT_EQ(toolbar()->scheme, ColorScheme::kDark);
  EXPECT_EQ(factory.for_tab(web())->scheme, ColorScheme::kDark);
  program(R"({"t":"set","k":"vertical_tabs","v":true})");
  auto side = factory.last(WebviewKind::kSidePanel);
  ASSERT_TRUE(side);
  EXPECT_EQ(side->init_scripts, (std::vector<std::string>{"window.__side=1"}));
  EXPECT_EQ(side->bounds, (Rect{0, 47, 232, 753}));
  EXPECT_EQ(toolbar()->bounds, (Rect{0, 0, 1280, 47}));
  EXPECT_EQ(factory.for_tab(web())->bounds, (Rect{232, 47, 1048, 753}));
  EXPECT_FALSE(side->scripts_with("setState(").empty()) << "the side panel gets every push";
  EXPECT_EQ(side->scripts_with("document.documentElement").size(), 0u);
  program(R"({"t":"set","k":"accent","v":"#ABCDEF"})");
  EXPECT_EQ(side->scripts_with("document.documentElement").size(), 1u);
  key("B");
  EXPECT_EQ(factory.for_tab(web())->bounds, (Rect{232, 81, 1048, 719}));
  EXPECT_EQ(snapshot()["bar"], true);
  program(R"({"t":"set","k":"vertical_tabs","v":false})");
  EXPECT_TRUE(side->closed);
  EXPECT_EQ(factory.for_tab(web())->bounds, (Rect{0, 119, 1280, 681}));
  program(R"({"t":"set","k":"theme","v":["dark"]})");  // not a value: nothing
  EXPECT_EQ(settings->get().theme, "dark");
}

TEST_F(MessagesTest, SidePanelThatCannotBeCreatedTurnsVerticalTabsOff) {
  factory.fail_side_panel = true;
  start();
  program(R"({"t":"set","k":"vertical_tabs","v":true})");
  EXPECT_FALSE(settings->get().vertical_tabs);
  EXPECT_EQ(toolbar()->bounds, (Rect{0, 0, 1280, 85}));
}

TEST_F(MessagesTest, DataMessages) {
  start();
  send(AppEvent::navigation(web(), "https://web.test/page", false));
  data->toggle_bookmark("https://b.test/", "B");
  data->add_download("https://d.test/f.zip", "/home/u/Downloads/f.zip");
  program(R"({"t":"hist_del","v":"https://web.test/page"})");
  program(R"({"t":"bm_del","v":"https://b.test/"})");
  EXPECT_TRUE(data->history().empty());
  EXPECT_TRUE(data->bookmarks().empty());
  program(R"({"t":"showfile","v":"/etc/passwd"})");
  program(R"({"t":"showfile","v":"/home/u/Downloads/f.zip"})");
  EXPECT_EQ(desktop.shown, (std::vector<std::string>{"/home/u/Downloads/f.zip"}));
  // Cancel reaches the engine only for a download recorded as running.
  data->add_download("https://d.test/done.zip", "/home/u/Downloads/done.zip");
  data->finish_download("/home/u/Downloads/done.zip", std::nullopt, DownloadEnd::kDone);
  program(R"({"t":"dl_cancel","v":"/etc/passwd"})");
  program(R"({"t":"dl_cancel","v":"/home/u/Downloads/done.zip"})");
  program(R"({"t":"dl_cancel","v":"/home/u/Downloads/f.zip"})");
  EXPECT_EQ(hooks.cancelled_downloads, (std::vector<std::string>{"/home/u/Downloads/f.zip"}));
  program(R"({"t":"dl_clear"})");
  EXPECT_EQ(data->downloads().size(), 1u) << "a running download stays";
  program(R"({"t":"hist_clear"})");
}

// Another browser's file is read off the loop: the page sees "running" (-1)
// until the job ends, a second click meanwhile starts nothing, and the end
// reaches the loop as an event that shows the new bookmarks.
TEST_F(MessagesTest, ImportReadsOffTheLoopOneAtATime) {
  int reads = 0;
  hooks.import_fn = [&](const std::string&) -> Result<std::vector<ImportCandidate>> {
    ++reads;
    return std::vector<ImportCandidate>{{"https://a.test/", "A"}, {"https://a.test/", "A again"}};
  };
  std::vector<std::function<void()>> jobs;
  background = [&](std::function<void()> job) { jobs.push_back(std::move(job)); };
  set("bookmarks_bar", true);
  start();
  program(R"({"t":"import","v":"chrome"})");
  program(R"({"t":"import","v":"chrome"})");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(reads, 0) << "nothing read on the loop";
  EXPECT_EQ(counters.imported.load(), -1);
  const int before = pushes();
  jobs[0]();
  EXPECT_EQ(counters.imported.load(), 1);
  ASSERT_EQ(proxy.events.size(), 1u);
  send(proxy.events.front());
  EXPECT_GT(pushes(), before) << "the bookmarks bar shows the new bookmark";
  EXPECT_EQ(data->bookmarks().size(), 1u);
  program(R"({"t":"import","v":"chrome"})");
  EXPECT_EQ(jobs.size(), 2u) << "a finished import lets the next one start";
}

TEST_F(MessagesTest, HooksForUpdatesInstallImportAndPlainHttp) {
  std::vector<std::string> calls;
  hooks.allow_http_host = [&](std::string_view h) { calls.push_back("http " + std::string(h)); };
  hooks.check_for_update = [&] { calls.push_back("check"); };
  hooks.default_browser = [&] {
    calls.push_back("default");
    return Status::ok();
  };
  hooks.import_fn = [&](const std::string& b) -> Result<std::vector<ImportCandidate>> {
    calls.push_back("import " + b);
    return std::vector<ImportCandidate>{{"https://a.test/", "A"}, {"https://b.test/", "B"}};
  };
  Status update_result = Status::io_error("disk full");
  hooks.apply_update = [&] { return update_result; };
  start();
  program(R"({"t":"httpok","u":"http://Old.Example:8080/x?y"})");
  program(R"({"t":"httpok","u":"https://x.test/"})");
  program(R"({"t":"update_check"})");
  program(R"({"t":"default_browser"})");
  program(R"({"t":"import","v":"chrome"})");
  EXPECT_EQ(calls, (std::vector<std::string>{"http old.example", "check", "default", "import chrome"}));
  EXPECT_EQ(factory.for_tab(web())->navigations.back(), "http://Old.Example:8080/x?y");
  EXPECT_EQ(counters.imported.load(), 2) << "the import's count is published for the pages";
  program(R"({"t":"update_install"})");
  EXPECT_FALSE(app->exit_requested());
  update_result = Status::ok();
  program(R"({"t":"menu","v":"update"})");
  EXPECT_TRUE(app->exit_requested());
  EXPECT_TRUE(saved_session());
}

TEST_F(MessagesTest, TestScriptsRunOnlyWhenAllowed) {
  start();
  program(R"({"t":"testjs","v":"page:document.title"})");
  program(R"({"t":"testjs","v":"1+1"})");
  EXPECT_TRUE(factory.for_tab(web())->scripts_with("document.title").empty());
  EXPECT_TRUE(toolbar()->scripts_with("1+1").empty());
}

TEST_F(MessagesTest, TestScriptsGoToThePageOrTheToolbar) {
  test_js_allowed = true;
  start();
  program(R"({"t":"testjs","v":"page:document.title"})");
  program(R"({"t":"testjs","v":"1+1"})");
  EXPECT_EQ(factory.for_tab(web())->scripts_with("document.title").size(), 1u);
  EXPECT_EQ(toolbar()->scripts_with("1+1").size(), 1u);
}

TEST_F(MessagesTest, KeyMessagesGoThroughTheNameTable) {
  start();
  tb(R"({"t":"key","k":"t"})");
  program(R"({"t":"key","k":"t"})");
  tb(R"({"t":"key","k":"dlp"})");
  tb(R"({"t":"key","k":"bogus"})");
  EXPECT_EQ(st().tabs.size(), 3u);
  EXPECT_FALSE(popup());
}

}  // namespace
}  // namespace tovra::testing
