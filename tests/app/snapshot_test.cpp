#include "app/snapshot.h"

#include <utility>

#include "app/app_fixture.h"

namespace tovra::testing {
namespace {

class SnapshotTest : public AppTest {};

TEST(SnapshotBuild, EmptyStateHasNoTabsAndNoUrl) {
  AppState s;
  s.groups.set_name(2, "unused");
  TabCount count{9, 9, 9};
  const std::string text = build_snapshot(s, SnapshotInputs{}, &count);
  const json::Json j = *json::parse(text);
  EXPECT_EQ(j["tabs"], json::Json::array());
  EXPECT_EQ(j["groups"], json::Json::array()) << "a group no tab carries is absent";
  EXPECT_EQ(j["url"], "");
  EXPECT_EQ(j["blocked"], 0);
  EXPECT_EQ(count, (TabCount{0, 0, 0}));
}

TEST_F(SnapshotTest, CarriesEveryKeyForTheActiveTab) {
  hooks.ready_update_version = [] { return std::optional<std::string>("1.2.3"); };
  start_urls = std::vector<std::string>{"https://a.test/"};
  start();
  const std::uint64_t id = st().tabs[0].id;
  send(AppEvent::title_changed(id, "A"));
  send(AppEvent::navigation(id, "https://a.test/", true));
  send(AppEvent::blocked_request(id));
  send(AppEvent::blocked_request(id));
  key("d");
  window.max = true;
  app->on_resized();
  clock.advance_ms(150);  // the blocked requests' push already waits; it carries "max"
  app->on_deadline();
  const json::Json j = snapshot();
  const json::Json want_tab = {{"id", id},       {"title", "A"},   {"url", "https://a.test/"},
                               {"icon", ""},     {"on", true},    {"priv", false},
                               {"pin", false},   {"grp", 0},      {"mute", false},
                               {"audio", false}, {"load", true},  {"st", "awake"}};
  EXPECT_EQ(j["tabs"], json::Json::array({want_tab}));
  EXPECT_EQ(j["url"], "https://a.test/");
  EXPECT_EQ(j["blocked"], 2);
  EXPECT_EQ(j["loading"], true);
  EXPECT_EQ(j["err"], false);
  EXPECT_EQ(j["lang"], "auto");
  EXPECT_EQ(j["priv"], false);
  EXPECT_EQ(j["bm"], true);
  EXPECT_EQ(j["shield_off"], false);
  EXPECT_EQ(j["bar"], false);
  EXPECT_EQ(j["vert"], false);
  EXPECT_EQ(j["upd"], "1.2.3");
  EXPECT_EQ(j["max"], true);
  EXPECT_EQ(j["bms"], json::Json::array()) << "the bar is off";
  EXPECT_EQ(j["save_error"], "") << "saves work";
  EXPECT_EQ(j["can_back"], true);
  EXPECT_EQ(j["can_fwd"], true);
  EXPECT_EQ(j["zoom"], 100);
  EXPECT_EQ(j["dl"], false);
  EXPECT_EQ(j["home_btn"], false);
  EXPECT_EQ(j["pb"], 0);
  EXPECT_EQ(j.size(), 22u);
  tb(R"({"t":"upd_dismiss"})");
  EXPECT_EQ(snapshot()["upd"], "");
}

TEST(SnapshotBuild, BarBookmarksCarryTheirSiteIconWhenKnown) {
  AppState s;
  KnownIcons icons;
  icons.set("a.test", "https://a.test/i.png");
  SnapshotInputs in;
  in.bookmarks_bar = true;
  in.bar = {Bookmark{"https://www.a.test/x", "A", 1}, Bookmark{"https://b.test/", "B", 2}};
  in.icons = &icons;
  const json::Json j = *json::parse(build_snapshot(s, in, nullptr));
  EXPECT_EQ(j["bms"], json::Json::parse(R"([{"url":"https://www.a.test/x","title":"A","icon":"https://a.test/i.png"},
      {"url":"https://b.test/","title":"B"}])"));
}

TEST_F(SnapshotTest, AnErrorPageIsMarkedUntilTheNextLoadStarts) {
  start_urls = std::vector<std::string>{"https://gone.test/"};
  start();
  const std::uint64_t id = st().tabs[0].id;
  // [event, "err" after it]
  const std::pair<AppEvent, bool> steps[] = {
      {AppEvent::navigation(id, "https://gone.test/", true), false},
      {AppEvent::navigation(id, "https://gone.test/", false, true), true},
      {AppEvent::title_changed(id, "gone.test"), true},
      {AppEvent::navigation(id, "https://gone.test/", true), false},  // a reload starts
      {AppEvent::navigation(id, "https://gone.test/", false), false},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    send(steps[i].first);
    EXPECT_EQ(snapshot()["err"], steps[i].second) << "step " << i;
  }
  // Only the active tab's page counts.
  send(AppEvent::navigation(id, "https://gone.test/", false, true));
  key("t");
  EXPECT_EQ(snapshot()["err"], false);
}

TEST_F(SnapshotTest, TabStatesAudioAndCounters) {
  ASSERT_TRUE(vault->write_sealed(path("session.json"),
                      R"({"tabs":[{"url":"https://off.test/","title":"","pinned":false,"group":2}],"active":0,"groups":[{"n":2,"name":"G","collapsed":true}]})").is_ok());
  start();
  open_sites(2);
  factory.for_tab(id_at(1))->audio = true;
  factory.for_tab(id_at(2))->audio = true;
  send(AppEvent::navigation(id_at(2), "http://site1.test/", true));
  // The governor suspends site0 at the next pass.
  hooks.governor_pass_fn = [site0 = id_at(2), once = true](const AppState&) mutable {
    GovernorPlan plan;
    if (std::exchange(once, false)) plan.tabs.steps.push_back({site0, TabChange::kSleep, ""});
    return plan;
  };
  program(R"({"t":"private","v":"https://p.test/"})");
  const json::Json j = snapshot();
  ASSERT_EQ(j["tabs"].size(), 5u);
  EXPECT_EQ(j["tabs"][0]["st"], "off");
  EXPECT_EQ(j["tabs"][0]["grp"], 2);
  EXPECT_EQ(j["tabs"][2]["st"], "asleep");
  EXPECT_EQ(j["tabs"][2]["audio"], false) << "a suspended tab is never audible";
  EXPECT_EQ(j["tabs"][2]["load"], false);
  EXPECT_EQ(j["tabs"][3]["audio"], false);
  EXPECT_EQ(j["tabs"][4]["priv"], true);
  EXPECT_EQ(j["priv"], true);
  EXPECT_EQ(j["groups"], json::Json::array({{{"n", 2}, {"name", "G"}, {"col", true}}}));
  EXPECT_EQ(counters.awake.load(), 3u);
  EXPECT_EQ(counters.asleep.load(), 1u);
  EXPECT_EQ(counters.off.load(), 1u);
}

TEST_F(SnapshotTest, BookmarksBarShowsTheFirstForty) {
  for (int i = 0; i < 55; ++i) data->toggle_bookmark("https://b" + std::to_string(i) + ".test/", "B");
  start();
  EXPECT_EQ(snapshot()["bms"].size(), 0u);
  key("B");
  const json::Json bms = snapshot()["bms"];
  ASSERT_EQ(bms.size(), 40u);
  EXPECT_EQ(bms[0], (json::Json{{"url", "https://b0.test/"}, {"title", "B"}}));
  EXPECT_EQ(bms[39]["url"], "https://b39.test/");
}

TEST(SnapshotBuild, StringsAreEscapedAndBrokenUtf8Replaced) {
  AppState s;
  Tab t;
  t.id = 7;
  t.title = std::string("q\"\\\n\x01 \xC3\xA5 \xFF \xE2\x82");
  s.tabs.push_back(std::move(t));
  s.active = 0;
  const auto j = json::parse(build_snapshot(s, SnapshotInputs{}, nullptr));
  ASSERT_TRUE(j);
  EXPECT_EQ((*j)["tabs"][0]["title"], "q\"\\\n\x01 \xC3\xA5 \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tovra::testing
