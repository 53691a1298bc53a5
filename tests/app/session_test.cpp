#include "app/session.h"

#include "app/app_fixture.h"
#include "core/files.h"

#include <filesystem>

namespace tovra::testing {
namespace {

TEST(SessionFormat, CompactWithKeysInOrderAndTheVersionLast) {
  Session s{{{"https://a.test/", "A \"x\"", true, 2, "https://a.test/i.png", "SElTVA=="},
             {"https://b.test/", "B", false, 0, "", ""}},
            3,
            {{2, "Work", true}}};
  EXPECT_EQ(serialize_session(s),
            R"({"tabs":[{"url":"https://a.test/","title":"A \"x\"","pinned":true,"group":2,)"
            R"("icon":"https://a.test/i.png","hist":"SElTVA=="},)"
            R"({"url":"https://b.test/","title":"B","pinned":false,"group":0}],)"
            R"("active":3,"groups":[{"n":2,"name":"Work","collapsed":true}],"v":2})");
  EXPECT_EQ(parse_session(serialize_session(s)), s);
}

TEST(SessionFormat, VersionOneFilesReadWithoutIconsOrLists) {
  // Written before lists were kept: no "v". Members it never wrote are not
  // taken from it either.
  const auto old = parse_session(R"({"tabs":[{"url":"https://a.test/","title":"A","pinned":false,"group":1,)"
                                 R"("icon":"https://a.test/i.png","hist":"AAAA"}],"active":0,"groups":[]})");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->tabs, (std::vector<SavedTab>{{"https://a.test/", "A", false, 1, "", ""}}));
  // A later version reads as far as this one knows it.
  const auto later = parse_session(R"({"tabs":[["https://a.test/","A",false,0,"https://a.test/i.png","AAAA",7]],)"
                                   R"("active":0,"groups":[],"v":9,"more":1})");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->tabs.at(0).history, "AAAA");
}

TEST(SessionFormat, IconsAndListsOutOfBoundsAreDroppedNotTheTab) {
  const std::string big(kSavedHistoryMax + 1, 'A');
  struct Case {
    std::string icon, hist, want_icon, want_hist;
  } cases[] = {
      {"javascript:alert(1)", "AAAA", "", "AAAA"},
      {"file:///etc/passwd", "", "", ""},
      {"https://a.test/" + std::string(kSavedIconMax, 'x'), "", "", ""},
      {"http://a.test/i.ico", big, "http://a.test/i.ico", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.icon.substr(0, 30));
    const auto s = parse_session(R"({"tabs":[{"url":"https://a.test/","icon":")" + c.icon + R"(","hist":")" +
                                 c.hist + R"("}],"v":2})");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->tabs.size(), 1u);
    EXPECT_EQ(s->tabs[0].icon, c.want_icon);
    EXPECT_EQ(s->tabs[0].history, c.want_hist);
  }
  // A member of the wrong type costs the tab nothing else.
  const auto s = parse_session(R"({"tabs":[{"url":"https://a.test/","icon":5,"hist":[]}],"v":2})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->tabs.at(0).url, "https://a.test/");
}

TEST(SessionFormat, ReaderAcceptsArrayFormAndRejectsDamage) {
  const Session want{{{"https://a.test/", "A", false, 1}}, 0, {{1, "g", false}}};
  EXPECT_EQ(parse_session(R"([[{"url":"https://a.test/","title":"A","pinned":false,"group":1}],0,)"
                          R"([{"n":1,"name":"g","collapsed":false}]])"),
            want);
  EXPECT_EQ(parse_session(R"([[["https://a.test/","A",false,1]],0,[[1,"g",false]]])"), want);
  for (const char* bad : {"", "nope", "{\"tabs\":{}}", "{\"tabs\":[1]}", "{\"tabs\":[{\"url\":5}]}",
                          "{\"active\":-1}", "{\"tabs\":[]} x", "{\"tabs\":[],\"tabs\":[]}"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_session(bad));
  }
  EXPECT_EQ(parse_session("{}"), Session{});
}

class SessionTest : public AppTest {};

TEST_F(SessionTest, SavesOnlyQualifyingTabsAndCountsEveryTabForActive) {
  start();  // new tab page (internal, not saved)
  open_sites(2);
  program(R"({"t":"private","v":"https://secret.test/"})");
  tb(R"({"t":"settings"})");
  tb(R"({"t":"open","v":"file:///tmp/x.html"})");
  send(AppEvent::title_changed(id_at(1), "Site zero"));
  program(R"({"t":"tab","id":)" + std::to_string(id_at(2)) + R"(,"v":"g3"})");
  ASSERT_EQ(st().tabs.size(), 6u);
  ASSERT_EQ(active(), 5u);
  key("W");
  ASSERT_TRUE(app->exit_requested());
  auto raw = files::read(path("session.json"));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->rfind("TVR1", 0), 0u) << "session.json must be sealed";
  auto s = parse_session(*saved_session());
  ASSERT_TRUE(s);
  ASSERT_EQ(s->tabs.size(), 2u);
  EXPECT_EQ(s->tabs[0], (SavedTab{"http://site0.test/", "Site zero", false, 0, "", ""}));
  EXPECT_EQ(s->tabs[1], (SavedTab{"http://site1.test/", "", false, 3, "", ""}));
  EXPECT_EQ(s->active, 5u);
  EXPECT_EQ(s->groups, (std::vector<GroupSaved>{{3, "", false}}));
}

TEST_F(SessionTest, RestoresTabsOffWithTitlesGroupsAndANewActiveTab) {
  ASSERT_TRUE(vault->write_sealed(path("session.json"),
                      R"({"tabs":[{"url":"https://a.test/","title":"A","pinned":true,"group":0},)"
                      R"({"url":"https://b.test/","title":"B","pinned":false,"group":4}],"active":1,)"
                      R"("groups":[{"n":4,"name":"Reading","collapsed":false}]})").is_ok());
  start();
  ASSERT_EQ(urls(), (std::vector<std::string>{"https://a.test/", "https://b.test/",
                                              "http://tovra.localhost/newtab"}));
  EXPECT_EQ(active(), 2u);
  EXPECT_EQ(st().tabs[0].title, "A");
  EXPECT_TRUE(st().tabs[0].pinned);
  EXPECT_EQ(st().tabs[1].group, 4);
  EXPECT_EQ(st().groups.get(4).name, "Reading");
  for (int i : {0, 1}) {
    EXPECT_EQ(st().tabs[i].state, TabState::kOff);
    EXPECT_FALSE(factory.for_tab(id_at(i)));
  }
  // Selecting a restored tab loads it then.
  tb(R"({"t":"sel","id":)" + std::to_string(id_at(1)) + "}");
  auto view = factory.for_tab(id_at(1));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->navigations, (std::vector<std::string>{"https://b.test/"}));
  EXPECT_EQ(st().tabs[1].state, TabState::kAwake);
  EXPECT_EQ(snapshot()["tabs"][1]["title"], "B");
}

TEST_F(SessionTest, RestoreTabsOffKeepsGroupsButNoTabs) {
  set("restore_tabs", false);
  ASSERT_TRUE(vault->write_sealed(path("session.json"),
                      R"({"tabs":[{"url":"https://a.test/","title":"A","pinned":false,"group":2}],)"
                      R"("active":0,"groups":[{"n":2,"name":"X","collapsed":true}]})").is_ok());
  start();
  EXPECT_EQ(urls(), (std::vector<std::string>{"http://tovra.localhost/newtab"}));
  EXPECT_EQ(st().groups.get(2), (GroupInfo{"X", true}));
}

TEST_F(SessionTest, DamagedFileRestoresNothing) {
  ASSERT_TRUE(vault->write_sealed(path("session.json"), "{\"tabs\":[{\"url\":1}]}").is_ok());
  start();
  EXPECT_EQ(urls(), (std::vector<std::string>{"http://tovra.localhost/newtab"}));
}

TEST_F(SessionTest, StartUrlOpensInsteadOfTheNewTabPage) {
  start_url = "https://start.test/";
  start();
  EXPECT_EQ(urls(), (std::vector<std::string>{"https://start.test/"}));
  EXPECT_EQ(active(), 0u);
}

TEST_F(SessionTest, StartListReplacesTheRestore) {
  ASSERT_TRUE(vault->write_sealed(path("session.json"),
                      R"({"tabs":[{"url":"https://old.test/","title":"","pinned":false,"group":0}],"active":0,"groups":[]})").is_ok());
  start_urls = std::vector<std::string>{"https://one.test/", "https://two.test/"};
  start();
  EXPECT_EQ(urls(), (std::vector<std::string>{"https://one.test/", "https://two.test/"}));
  EXPECT_EQ(active(), 1u);
}

TEST_F(SessionTest, EachTabKeepsItsBackAndForwardListAndIconAcrossARestart) {
  start();
  open_sites(2);
  send(AppEvent::icon_changed(id_at(1), "http://site0.test/favicon.ico"));
  factory.for_tab(id_at(1))->history = "LIST-ZERO";
  program(R"({"t":"private","v":"https://secret.test/"})");
  factory.for_tab(id_at(3))->history = "LIST-PRIVATE";
  app->on_close_requested();
  auto s = parse_session(*saved_session());
  ASSERT_TRUE(s);
  ASSERT_EQ(s->tabs.size(), 2u);
  EXPECT_EQ(s->tabs[0].history, "LIST-ZERO");
  EXPECT_EQ(s->tabs[0].icon, "http://site0.test/favicon.ico");
  EXPECT_EQ(saved_session()->find("PRIVATE"), std::string::npos);
  EXPECT_EQ(saved_session()->find("secret"), std::string::npos);
}

TEST_F(SessionTest, ARestoredTabGetsItsListWhenShownAndARefusedOneLoadsTheAddress) {
  ASSERT_TRUE(vault->write_sealed(path("session.json"),
                      R"({"tabs":[{"url":"https://a.test/","title":"A","icon":"https://a.test/i.png","hist":"GOOD"},)"
                      R"({"url":"https://b.test/","title":"B","hist":"bad list"}],"v":2})").is_ok());
  start();
  EXPECT_EQ(snapshot()["tabs"][0]["icon"], "https://a.test/i.png") << "the strip shows the icon before the page loads";
  tb(R"({"t":"sel","id":)" + std::to_string(id_at(0)) + "}");
  auto a = factory.for_tab(id_at(0));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->restored, (std::vector<std::string>{"GOOD"}));
  EXPECT_TRUE(a->navigations.empty()) << "the list loads its own current entry";
  tb(R"({"t":"sel","id":)" + std::to_string(id_at(1)) + "}");
  auto b = factory.for_tab(id_at(1));
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->restored.empty());
  EXPECT_EQ(b->navigations, (std::vector<std::string>{"https://b.test/"}));
}

TEST_F(SessionTest, ReopenedTabComesBackAtItsPlaceWithItsList) {
  start();
  open_sites(3);  // new tab page, site0, site1, site2
  send(AppEvent::icon_changed(id_at(2), "http://site1.test/i.png"));
  factory.for_tab(id_at(2))->history = "LIST-ONE";
  tb(R"({"t":"close","id":)" + std::to_string(id_at(2)) + "}");
  ASSERT_EQ(urls().size(), 3u);
  key("T");
  ASSERT_EQ(urls(), (std::vector<std::string>{"http://tovra.localhost/newtab", "http://site0.test/",
                                              "http://site1.test/", "http://site2.test/"}));
  EXPECT_EQ(active(), 2u);
  EXPECT_EQ(st().tabs[2].icon, "http://site1.test/i.png");
  auto view = factory.for_tab(id_at(2));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->restored, (std::vector<std::string>{"LIST-ONE"}));
  // A place that no longer exists is the end of the strip.
  tb(R"({"t":"close","id":)" + std::to_string(id_at(3)) + "}");
  tb(R"({"t":"close","id":)" + std::to_string(id_at(2)) + "}");
  key("T");
  EXPECT_EQ(urls().back(), "http://site1.test/");
}

TEST_F(SessionTest, SaveDeadlineWritesFourSecondsAfterTheFirstChange) {
  start();
  open_sites(1);
  const auto due = st().save_at;
  ASSERT_TRUE(due);
  clock.advance_ms(1000);
  send(AppEvent::title_changed(id_at(1), "later"));
  EXPECT_EQ(st().save_at, due) << "a later change must not push the save back";
  clock.advance_ms(2999);
  app->on_deadline();
  EXPECT_FALSE(saved_session());
  clock.advance_ms(1);
  app->on_deadline();
  ASSERT_TRUE(saved_session());
  EXPECT_NE(saved_session()->find("later"), std::string::npos);
  EXPECT_FALSE(st().save_at);
  EXPECT_FALSE(st().dirty);
  EXPECT_TRUE(files::exists(path("history.json"))) << "local data is saved with the session";
}

}  // namespace
}  // namespace tovra::testing

namespace tovra::testing {
namespace {

// A session write that keeps failing stays dirty, is retried at the next save
// deadline, and is shown in the toolbar until a write succeeds again.
TEST_F(SessionTest, FailingSaveIsRetriedAndShownUntilItWorks) {
  start();
  open_sites(1);
  // A folder where the temporary file should go makes every write fail.
  ASSERT_TRUE(files::make_dirs(path("session.tmp")));
  for (int attempt = 0; attempt < 2; ++attempt) {
    key("t");
    clock.advance_ms(5000);
    app->on_deadline();
  }
  EXPECT_FALSE(saved_session()) << "nothing could be written";
  EXPECT_NE(snapshot()["save_error"].get<std::string>(), "");
  std::filesystem::remove_all(path("session.tmp"));
  clock.advance_ms(1);
  send(AppEvent::title_changed(id_at(0), "again"));  // any event schedules the retry
  clock.advance_ms(5000);
  app->on_deadline();
  EXPECT_TRUE(saved_session()) << "the dirty session was written without a new change";
  EXPECT_EQ(snapshot()["save_error"], "");
}

}  // namespace
}  // namespace tovra::testing
