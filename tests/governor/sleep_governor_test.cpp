#include "governor/governor_fixture.h"

namespace tovra::testing {
namespace {

using ::testing::ElementsAre;

class SleepTest : public GovernorTest {
 protected:
  void SetUp() override {
    GovernorTest::SetUp();
    published.sleep_after_s = 60;
    published.unload_after_min = 30;
  }
  TabState state_of(std::size_t i) const { return state.tabs[i].state; }
};

TEST_F(SleepTest, BackgroundTabSleepsAfterItsDelayThenUnloadsAfterItsTimeAsleep) {
  add_tab();
  add_tab();
  select(1);  // tab 0 goes to the background, loaded long ago
  EXPECT_EQ(view(0).suspends, 0);
  const std::int64_t hidden = now();
  advance_s(59.9);
  EXPECT_EQ(governor.governor_pass(state), hidden + 60 * kS);
  EXPECT_EQ(state_of(0), TabState::kAwake);

  advance_s(0.1);
  EXPECT_EQ(governor.governor_pass(state), now() + 30 * 60 * kS);
  EXPECT_EQ(state_of(0), TabState::kAsleep);
  EXPECT_EQ(view(0).suspends, 1);
  EXPECT_EQ(state.tabs[0].asleep_at, now());
  EXPECT_EQ(state_of(1), TabState::kAwake) << "the active tab never sleeps by time";

  advance_s(30 * 60 - 1);
  governor.governor_pass(state);
  EXPECT_EQ(state_of(0), TabState::kAsleep);
  advance_s(1);
  EXPECT_EQ(governor.governor_pass(state), std::nullopt);
  EXPECT_EQ(state_of(0), TabState::kOff);
  EXPECT_FALSE(state.tabs[0].webview);
  EXPECT_TRUE(view(0).closed);
  EXPECT_THAT(trace_lines(), ElementsAre("tab 1 asleep 30 min: unloading"));
}

TEST_F(SleepTest, WithoutDelayATabSleepsWhenHiddenOnceItsPageIsTenSecondsOld) {
  published.sleep_after_s = 0;
  add_tab(30);
  add_tab(3);
  add_tab();
  select(1);  // tab 0 loaded 30 s ago: asleep at once
  EXPECT_EQ(state_of(0), TabState::kAsleep);
  EXPECT_EQ(view(0).suspends, 1);

  select(2);  // tab 1 loaded 3 s ago: asleep 7 s later
  EXPECT_EQ(state_of(1), TabState::kAwake);
  EXPECT_EQ(governor.governor_pass(state), now() + 7 * kS);
  advance_s(7);
  governor.governor_pass(state);
  EXPECT_EQ(state_of(1), TabState::kAsleep);
}

TEST_F(SleepTest, GameEngagedSleepsAHiddenTabAtOnceWhateverTheDelay) {
  published.sleep_after_s = 300;
  published.game_mode = true;
  fullscreen = true;
  add_tab(11);
  add_tab();
  select(1);
  EXPECT_EQ(state_of(0), TabState::kAsleep);

  published.game_mode = false;  // the setting alone is not enough
  select(0);
  select(1);
  EXPECT_EQ(state_of(0), TabState::kAwake);
}

TEST_F(SleepTest, LoadingTabIsLookedAtEverySecondThenJudgedAsNeverLoaded) {
  published.sleep_after_s = 0;
  add_tab(-1);
  add_tab();
  select(1);
  const std::int64_t hidden = now();
  advance_s(19.9);
  EXPECT_EQ(governor.governor_pass(state), now() + kS);
  EXPECT_EQ(state_of(0), TabState::kAwake);
  advance_s(0.1);  // 20 s: hidden + grace (10 s) has passed
  governor.governor_pass(state);
  EXPECT_EQ(state_of(0), TabState::kAsleep);

  // With a longer delay the grace is the delay itself.
  published.sleep_after_s = 60;
  state.tabs[0].loading = false;  // finished without a load time
  add_tab(-1);
  select(0);
  select(1);  // tab 2 stays loading in the background, never selected
  state.tabs[2].hidden_at = hidden;
  EXPECT_EQ(governor.governor_pass(state), hidden + 60 * kS);
}

TEST_F(SleepTest, TabPlayingSoundStaysAwakeAndIsAskedAgainEveryThirtySeconds) {
  add_tab();
  add_tab();
  select(1);
  view(0).audio = true;
  advance_s(60);
  EXPECT_EQ(governor.governor_pass(state), now() + 30 * kS);
  EXPECT_EQ(state_of(0), TabState::kAwake);
  view(0).audio = false;
  advance_s(30);
  governor.governor_pass(state);
  EXPECT_EQ(state_of(0), TabState::kAsleep);
}

TEST_F(SleepTest, NoTimerActsWhenSuspendingIsOffAndAsleepTabsStayWhenUnloadIsZero) {
  published.suspend_tabs = false;
  add_tab();
  add_tab();
  select(1);
  advance_s(3600);
  EXPECT_EQ(governor.governor_pass(state), std::nullopt);
  EXPECT_EQ(state_of(0), TabState::kAwake);

  published.suspend_tabs = true;
  published.unload_after_min = 0;
  EXPECT_EQ(governor.governor_pass(state), std::nullopt);
  EXPECT_EQ(state_of(0), TabState::kAsleep);
  advance_s(86400);
  EXPECT_EQ(governor.governor_pass(state), std::nullopt);
  EXPECT_EQ(state_of(0), TabState::kAsleep);
}

TEST_F(SleepTest, MemoryIsFreedFromTheTabUsedLongestAgoWithTiesByListOrder) {
  add_tab();  // active
  const std::int64_t t0 = now();
  for (int i = 0; i < 3; ++i) add_tab();
  state.tabs[1].last_active = t0;
  state.tabs[2].last_active = t0 + 5 * 60 * kS;
  state.tabs[3].last_active = t0;
  state.tabs[0].last_active = t0 - 1000 * kS;  // oldest, but the active tab

  EXPECT_TRUE(governor.unload_one_tab(state, "RAM 1501 MB > 1500 MB"));
  EXPECT_EQ(state_of(1), TabState::kOff);
  EXPECT_TRUE(view(1).closed);
  EXPECT_TRUE(governor.unload_one_tab(state, "again"));
  EXPECT_EQ(state_of(3), TabState::kOff);
  EXPECT_THAT(trace_lines(), ElementsAre("RAM 1501 MB > 1500 MB: unloading tab 2", "again: unloading tab 4"));

  view(2).audio = true;  // the last candidate plays sound
  EXPECT_FALSE(governor.unload_one_tab(state, "x"));
  EXPECT_EQ(state_of(2), TabState::kAwake);
  EXPECT_EQ(state_of(0), TabState::kAwake);
}

TEST_F(SleepTest, OpenTabSleepsThirtySecondsIntoAMinimizedWindowAndWakesOnRestore) {
  add_tab();
  window.mini = true;
  EXPECT_FALSE(governor.minimized_check(state));
  EXPECT_EQ(state.minimized_since, now());
  advance_s(29.9);
  EXPECT_FALSE(governor.minimized_check(state));
  advance_s(0.1);
  EXPECT_TRUE(governor.minimized_check(state));
  EXPECT_EQ(state_of(0), TabState::kAsleep);
  EXPECT_EQ(view(0).suspends, 1);
  EXPECT_FALSE(state.tabs[0].asleep_at) << "the open tab must not be unloaded by time";
  EXPECT_FALSE(governor.minimized_check(state)) << "already asleep";

  window.mini = false;
  EXPECT_TRUE(governor.minimized_check(state));
  EXPECT_EQ(state_of(0), TabState::kAwake);
  EXPECT_EQ(view(0).resumes, 1);
  EXPECT_FALSE(state.minimized_since);
  EXPECT_THAT(trace_lines(), ElementsAre("minimized: open tab sleeps"));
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
    state.minimized_since.reset();
    records.clear();
    add_tab();
    published.sleep_minimized = c.setting;
    view(0).audio = c.audio;
    state.tabs[0].loading = c.loading;
    window.mini = true;
    governor.minimized_check(state);
    advance_s(40);
    EXPECT_FALSE(governor.minimized_check(state));
    EXPECT_EQ(state_of(0), TabState::kAwake);
  }
}

}  // namespace
}  // namespace tovra::testing
