#include "governor/governor_fixture.h"

namespace tovra::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SleepTest : public GovernorTest {
 protected:
  void SetUp() override {
    GovernorTest::SetUp();
    published.sleep_after_s = 60;
    published.unload_after_min = 30;
  }
  TabState state_of(std::size_t i) const { return state.tabs[i].state; }
  TabStep step(std::size_t i, TabChange c, std::string trace = {}) const { return {id(i), c, std::move(trace)}; }
};

TEST_F(SleepTest, BackgroundTabSleepsAfterItsDelayThenUnloadsAfterItsTimeAsleep) {
  add_tab();
  add_tab();
  EXPECT_THAT(select(1).steps, IsEmpty());  // tab 0 goes to the background, loaded long ago
  const std::int64_t hidden = now();
  advance_s(59.9);
  GovernorPlan p = pass();
  EXPECT_EQ(p.next_at, hidden + 60 * kS);
  EXPECT_THAT(p.tabs.steps, IsEmpty());

  advance_s(0.1);
  // Decided from the state alone: asking twice gives the same answer.
  EXPECT_THAT(governor.governor_pass(state).tabs.steps, ElementsAre(step(0, TabChange::kSleep)));
  p = pass();
  EXPECT_THAT(p.tabs.steps, ElementsAre(step(0, TabChange::kSleep))) << "the active tab never sleeps by time";
  EXPECT_EQ(p.tabs.at, now());
  EXPECT_EQ(p.next_at, now() + 30 * 60 * kS);
  const std::int64_t asleep = now();

  advance_s(30 * 60 - 1);
  p = pass();
  EXPECT_THAT(p.tabs.steps, IsEmpty());
  EXPECT_EQ(p.next_at, asleep + 30 * 60 * kS);
  advance_s(1);
  p = pass();
  EXPECT_EQ(p.next_at, std::nullopt);
  EXPECT_THAT(p.tabs.steps, ElementsAre(step(0, TabChange::kUnload, "tab 1 asleep 30 min: unloading")));
  EXPECT_THAT(pass().tabs.steps, IsEmpty()) << "an unloaded tab is left alone";
}

TEST_F(SleepTest, WithoutDelayATabSleepsWhenHiddenOnceItsPageIsTenSecondsOld) {
  published.sleep_after_s = 0;
  add_tab(30);
  add_tab(3);
  add_tab();
  TabPlan hidden = select(1);  // tab 0 loaded 30 s ago: asleep at once
  EXPECT_THAT(hidden.steps, ElementsAre(step(0, TabChange::kSleep)));
  EXPECT_EQ(hidden.at, now());

  EXPECT_THAT(select(2).steps, IsEmpty());  // tab 1 loaded 3 s ago: asleep 7 s later
  GovernorPlan p = pass();
  EXPECT_THAT(p.tabs.steps, IsEmpty());
  EXPECT_EQ(p.next_at, now() + 7 * kS);
  advance_s(7);
  EXPECT_THAT(pass().tabs.steps, ElementsAre(step(1, TabChange::kSleep)));
}

TEST_F(SleepTest, GameEngagedSleepsAHiddenTabAtOnceWhateverTheDelay) {
  published.sleep_after_s = 300;
  published.game_mode = true;
  fullscreen = true;
  add_tab(11);
  add_tab();
  EXPECT_THAT(select(1).steps, ElementsAre(step(0, TabChange::kSleep)));

  published.game_mode = false;  // the setting alone is not enough
  select(0);
  EXPECT_THAT(select(1).steps, IsEmpty());
}

TEST_F(SleepTest, HiddenTabStaysAwakeWhileLoadingPlayingOrJustLoaded) {
  published.sleep_after_s = 0;
  struct Case {
    const char* what;
    int loaded_ago_s;
    bool audio;
    bool suspend_tabs;
  };
  for (const Case& c : {Case{"loading", -1, false, true}, Case{"sound", 30, true, true},
                        Case{"9 s old", 9, false, true}, Case{"suspending off", 30, false, false}}) {
    SCOPED_TRACE(c.what);
    state.tabs.clear();
    state.active.reset();
    records.clear();
    published.suspend_tabs = c.suspend_tabs;
    add_tab(c.loaded_ago_s);
    add_tab();
    view(0).audio = c.audio;
    EXPECT_THAT(select(1).steps, IsEmpty());
  }
}

TEST_F(SleepTest, LoadingTabIsLookedAtEverySecondThenJudgedAsNeverLoaded) {
  published.sleep_after_s = 0;
  add_tab(-1);
  add_tab();
  select(1);
  const std::int64_t hidden = now();
  advance_s(19.9);
  GovernorPlan p = pass();
  EXPECT_EQ(p.next_at, now() + kS);
  EXPECT_THAT(p.tabs.steps, IsEmpty());
  advance_s(0.1);  // 20 s: hidden + grace (10 s) has passed
  EXPECT_THAT(pass().tabs.steps, ElementsAre(step(0, TabChange::kSleep)));

  // With a longer delay the grace is the delay itself.
  published.sleep_after_s = 60;
  state.tabs[0].loading = false;  // finished without a load time
  add_tab(-1);
  select(0);
  select(1);  // tab 2 stays loading in the background, never selected
  state.tabs[2].hidden_at = hidden;
  EXPECT_EQ(pass().next_at, hidden + 60 * kS);
}

TEST_F(SleepTest, TabPlayingSoundStaysAwakeAndIsAskedAgainEveryThirtySeconds) {
  add_tab();
  add_tab();
  select(1);
  view(0).audio = true;
  advance_s(60);
  GovernorPlan p = pass();
  EXPECT_EQ(p.next_at, now() + 30 * kS);
  EXPECT_THAT(p.tabs.steps, IsEmpty());
  view(0).audio = false;
  advance_s(30);
  EXPECT_THAT(pass().tabs.steps, ElementsAre(step(0, TabChange::kSleep)));
}

TEST_F(SleepTest, NoTimerActsWhenSuspendingIsOffAndAsleepTabsStayWhenUnloadIsZero) {
  published.suspend_tabs = false;
  add_tab();
  add_tab();
  select(1);
  advance_s(3600);
  GovernorPlan p = pass();
  EXPECT_EQ(p.next_at, std::nullopt);
  EXPECT_THAT(p.tabs.steps, IsEmpty());

  published.suspend_tabs = true;
  published.unload_after_min = 0;
  p = pass();
  EXPECT_EQ(p.next_at, std::nullopt);
  EXPECT_THAT(p.tabs.steps, ElementsAre(step(0, TabChange::kSleep)));
  advance_s(86400);
  p = pass();
  EXPECT_EQ(p.next_at, std::nullopt);
  EXPECT_THAT(p.tabs.steps, IsEmpty());
}

TEST_F(SleepTest, MemoryIsFreedFromTheTabUsedLongestAgoWithTiesByListOrder) {
  add_tab();  // active
  const std::int64_t t0 = now();
  for (int i = 0; i < 3; ++i) add_tab();
  state.tabs[1].last_active = t0;
  state.tabs[2].last_active = t0 + 5 * 60 * kS;
  state.tabs[3].last_active = t0;
  state.tabs[0].last_active = t0 - 1000 * kS;  // oldest, but the active tab

  auto unload = governor.unload_one_tab(state, "RAM 1501 MB > 1500 MB");
  EXPECT_EQ(unload, step(1, TabChange::kUnload, "RAM 1501 MB > 1500 MB: unloading tab 2"));
  apply({now(), {*unload}});
  unload = governor.unload_one_tab(state, "again");
  EXPECT_EQ(unload, step(3, TabChange::kUnload, "again: unloading tab 4"));
  apply({now(), {*unload}});

  view(2).audio = true;  // the last candidate plays sound
  EXPECT_EQ(governor.unload_one_tab(state, "x"), std::nullopt);
}

TEST_F(SleepTest, OpenTabSleepsThirtySecondsIntoAMinimizedWindowAndWakesOnRestore) {
  add_tab();
  window.mini = true;
  EXPECT_EQ(minimized_check().step, std::nullopt);
  EXPECT_EQ(state.tick.minimized_since, now());
  const std::int64_t since = now();
  advance_s(29.9);
  EXPECT_EQ(minimized_check().step, std::nullopt);
  advance_s(0.1);
  const auto check = minimized_check();
  // kSleepOpen leaves the time asleep unset: the open tab is not unloaded by time.
  EXPECT_EQ(check.step, step(0, TabChange::kSleepOpen, "minimized: open tab sleeps"));
  EXPECT_EQ(check.minimized_since, since);
  EXPECT_EQ(minimized_check().step, std::nullopt) << "already asleep";

  window.mini = false;
  EXPECT_EQ(minimized_check().step, step(0, TabChange::kWake));
  EXPECT_FALSE(state.tick.minimized_since);
  EXPECT_EQ(minimized_check().step, std::nullopt) << "already awake";
}

// The open tab asleep in a minimized window, then left for another: its time
// asleep starts at the first pass that finds it in the background.
TEST_F(SleepTest, AnOpenTabThatFellAsleepMinimizedCountsItsTimeAsleepOnceInTheBackground) {
  add_tab();
  add_tab();
  window.mini = true;
  minimized_check();
  advance_s(30);
  ASSERT_TRUE(minimized_check().step);
  window.mini = false;
  EXPECT_THAT(select(1).steps, IsEmpty()) << "selected away before the next tick woke it";
  GovernorPlan p = pass();
  EXPECT_THAT(p.tabs.steps, ElementsAre(step(0, TabChange::kStartAsleepTime)));
  EXPECT_EQ(p.next_at, now() + 30 * 60 * kS);
  advance_s(30 * 60);
  EXPECT_THAT(pass().tabs.steps, ElementsAre(step(0, TabChange::kUnload, "tab 1 asleep 30 min: unloading")));
}

TEST_F(SleepTest, MinimizedWindowLeavesTheOpenTabWhenItMustNotSleep) {
  struct Case {
    const char* what;
    bool setting;
    bool audio;
    bool loading;
  };
  for (const Case& c : {Case{"setting off", false, false, false}, Case{"sound", true, true, false},
                        Case{"loading", true, false, true}}) {
    SCOPED_TRACE(c.what);
    state.tabs.clear();
    state.active.reset();
    state.tick.minimized_since.reset();
    records.clear();
    add_tab();
    published.sleep_minimized = c.setting;
    view(0).audio = c.audio;
    state.tabs[0].loading = c.loading;
    window.mini = true;
    minimized_check();
    advance_s(40);
    EXPECT_EQ(minimized_check().step, std::nullopt);
    EXPECT_EQ(state.tick.minimized_since.has_value(), c.setting) << "the time counts only with the setting on";
  }
}

}  // namespace
}  // namespace tovra::testing
