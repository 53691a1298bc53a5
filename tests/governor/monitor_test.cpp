#include <cstdlib>
#include <filesystem>
#include <utility>

#include "governor/governor_fixture.h"
#include "governor/monitor.h"
#include "support/job_limits_fake.h"

namespace tovra::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kSecNs = 1'000'000'000;

TEST(ProcessTree, FollowsTheWholeParentChainAndNothingElse) {
  // 100 browser -> 101 zygote -> 102, 103 renderers -> 104; 200 unrelated
  // with a child 201; 0 lists itself as its own parent.
  const std::vector<ProcessEntry> all = {{200, 1}, {104, 103}, {102, 101}, {101, 100}, {103, 101},
                                         {100, 1}, {201, 200}, {0, 0},     {105, 105}};
  EXPECT_THAT(process_tree(all, 100), ElementsAre(100, 101, 102, 103, 104));
  EXPECT_THAT(process_tree({}, 100), ElementsAre(100)) << "an unreadable list leaves the browser alone";
}

TEST(ProcessJobTest, CapIsAShareOfTheWholeMachineNeverBelowFivePercent) {
  struct Case {
    std::uint32_t cap;
    unsigned cpus;
    std::optional<std::uint64_t> quota;
  };
  for (const Case& c : {Case{100, 4, std::nullopt}, Case{250, 4, std::nullopt}, Case{50, 4, 200'000},
                        Case{50, 1, 50'000}, Case{3, 2, 10'000}, Case{10, 0, 10'000}}) {
    SCOPED_TRACE(c.cap);
    EXPECT_EQ(cpu_quota_us(c.cap, c.cpus, ProcessJob::kPeriodUs), c.quota);
  }
}

TEST(ProcessJobTest, LimitsReachTheGroupAndPriorityIsTheGroupsWeightOnlyWhenItChanges) {
  FakeProcesses os;
  os.all = {{100, 1}, {101, 100}, {300, 1}};
  ProcessJob job(os);
  job.set_job_limits(50, false);
  EXPECT_TRUE(os.caps.empty()) << "no group before create()";
  job.create();
  ASSERT_TRUE(job.active());
  job.set_job_limits(50, false);
  job.set_job_limits(50, true);
  job.set_job_limits(100, true);
  job.set_job_limits(100, false);
  EXPECT_THAT(os.caps, ElementsAre(std::optional<std::uint64_t>(100'000), std::nullopt));
  EXPECT_THAT(os.weights, ElementsAre(true, false));
  EXPECT_TRUE(os.priority_calls.empty()) << "no process's priority is touched while the weight works";
  EXPECT_FALSE(job.priority_held());
}

// Without a group (or a weight the system refuses), the engine's processes
// are lowered one by one; the browser's own stays normal, so what it starts
// to outlive it starts normal. A restore the system refuses is reported.
TEST(ProcessJobTest, WithoutAGroupOnlyChildProcessesAreLoweredAndARefusedRestoreIsHeld) {
  struct Case {
    bool group_ok, weight_ok, restore_ok, held;
  } cases[] = {{false, true, true, false}, {false, true, false, true}, {true, false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.group_ok << c.weight_ok << c.restore_ok);
    FakeProcesses os;
    os.all = {{100, 1}, {101, 100}, {102, 101}, {300, 1}};
    os.group_ok = c.group_ok;
    os.weight_ok = c.weight_ok;
    os.restore_ok = c.restore_ok;
    ProcessJob job(os);
    job.create();
    job.set_job_limits(100, true);
    EXPECT_FALSE(job.priority_held());
    job.set_job_limits(100, false);
    EXPECT_THAT(os.priority_calls,
                ElementsAre(Pair(101, true), Pair(102, true), Pair(101, false), Pair(102, false)));
    EXPECT_EQ(job.priority_held(), c.held);
    // Asked on again and off again once the system allows it: no longer held.
    os.restore_ok = true;
    job.set_job_limits(100, true);
    job.set_job_limits(100, false);
    EXPECT_FALSE(job.priority_held());
  }
}

class SamplerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os.all = {{100, 1}, {101, 100}, {102, 101}, {500, 1}};
    os.readings = {{100, {300 * kMiB, 10 * kSecNs}}, {101, {50 * kMiB, 1 * kSecNs}},
                   {102, {200 * kMiB + kMiB / 2, 5 * kSecNs}}, {500, {4000 * kMiB, 0}}};
  }
  FakeProcesses os;
  PublishedSettings published;
  MonitorFigures figures;
};

TEST_F(SamplerTest, MemoryAndProcessorCoverTheTreeAndANewProcessCountsForProcessorFromItsSecondSample) {
  ProcessSampler sampler(os, published, figures, {}, 0);
  EXPECT_EQ(sampler.sample(2000), 550u);  // whole MB, rounded down; 500 is not ours
  EXPECT_EQ(figures.usage.cpu_tenths, 0u) << "a first sample only sets the baseline";
  EXPECT_EQ(figures.usage.procs, 3u);
  EXPECT_EQ(figures.usage.sys_load, 40u);

  // 2 s later: 1 s of processor time over 2 processors for 2 s is 25 %.
  os.readings[100].cpu_ns += kSecNs / 2;
  os.readings[102].cpu_ns += kSecNs / 2;
  os.all.push_back({103, 101});
  os.readings[103] = {100 * kMiB, 30 * kSecNs};
  EXPECT_EQ(sampler.sample(4000), 650u);
  EXPECT_EQ(figures.usage.cpu_tenths, 250u);
  EXPECT_EQ(figures.usage.procs, 4u);

  os.readings[103].cpu_ns += 2 * kSecNs;   // 50 % on its own
  os.readings[101].cpu_ns -= kSecNs;       // a smaller total adds nothing
  os.readings.erase(102);                  // unreadable: left out
  EXPECT_EQ(sampler.sample(6000), 450u);
  EXPECT_EQ(figures.usage.cpu_tenths, 500u);

  os.readings[103].cpu_ns += 100 * kSecNs;  // beyond the machine: limited
  sampler.sample(8000);
  EXPECT_EQ(figures.usage.cpu_tenths, 1000u);
}

TEST_F(SamplerTest, EfficiencyReachesEveryProcessWhenTheSettingChangesAndNewOnesOtherwise) {
  ProcessSampler sampler(os, published, figures, {}, 0);
  sampler.sample(2000);
  EXPECT_THAT(os.efficiency_calls, ElementsAre(Pair(100, false), Pair(101, false), Pair(102, false)));
  os.efficiency_calls.clear();
  sampler.sample(4000);
  EXPECT_TRUE(os.efficiency_calls.empty());

  published.eco_mode = true;
  sampler.sample(6000);
  EXPECT_THAT(os.efficiency_calls, ElementsAre(Pair(100, true), Pair(101, true), Pair(102, true)));
  os.efficiency_calls.clear();
  os.all.push_back({103, 101});
  os.readings[103] = {};
  sampler.sample(8000);
  EXPECT_THAT(os.efficiency_calls, ElementsAre(Pair(103, true)));
}

TEST_F(SamplerTest, ScriptedLoadAndGameStandInForTheSystem) {
  published.game_mode = true;
  ProcessSampler real(os, published, figures, {}, 0);
  os.load = std::nullopt;
  real.sample(2000);
  EXPECT_EQ(figures.usage.sys_load, 0u) << "an unreadable load counts as 0";
  EXPECT_FALSE(figures.fullscreen);
  os.full = true;
  real.sample(4000);
  EXPECT_TRUE(figures.fullscreen);
  EXPECT_TRUE(figures.usage.game);
  published.game_mode = false;
  real.sample(6000);
  EXPECT_TRUE(figures.fullscreen);
  EXPECT_FALSE(figures.usage.game);

  os.full = false;
  os.load = 30;
  ProcessSampler scripted(os, published, figures, MonitorOverrides{90, true}, 0);
  scripted.sample(2000);
  EXPECT_EQ(figures.usage.sys_load, 90u);
  EXPECT_TRUE(figures.fullscreen);
}

class TickTest : public GovernorTest {
 protected:
  void SetUp() override {
    GovernorTest::SetUp();
    dir = trace_file + ".d";
    std::filesystem::create_directories(dir);
    settings = std::make_unique<SettingsStore>(dir, limits);
    set("game_mode", true);
    set("cpu_cap", 50);
    job.create();
    tabs = std::make_unique<SleepGovernor>(settings->published(), clock, window, figures.fullscreen);
    pass = std::make_unique<TickPass>(figures, job, *settings, updates, *tabs, clock);
    add_tab();  // active
    add_tab();
    add_tab();
    state.tabs[2].last_active -= 10 * kS;  // used longest ago
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    GovernorTest::TearDown();
  }
  void set(const char* key, const json::Json& v) { settings->set_setting(key, v); }
  // One tick, its plan carried out as the handler does.
  MonitorPlan tick(std::uint32_t mb) {
    MonitorPlan plan = pass->monitor_tick_pass(std::as_const(state), mb);
    EXPECT_TRUE(plan.tick) << "the pass always says what it keeps";
    if (plan.tick) state.tick = *plan.tick;
    apply(plan.tabs);
    return plan;
  }
  TabStep unload(std::size_t i, const std::string& reason) const {
    return {id(i), TabChange::kUnload, reason + ": unloading tab " + std::to_string(id(i))};
  }

  std::string dir;
  RecordingJobLimits limits;
  std::unique_ptr<SettingsStore> settings;
  FakeProcesses os;
  ProcessJob job{os};
  FakeServices updates;
  MonitorFigures figures;
  std::unique_ptr<SleepGovernor> tabs;
  std::unique_ptr<TickPass> pass;
};

TEST_F(TickTest, OverTheMemoryCapOneTabIsUnloadedPerTickAndTheCapReasonWins) {
  set("ram_cap_mb", 1500);
  figures.usage.sys_load = 90;  // pressure as well: the cap's reason is used
  set("auto_pressure", false);
  MonitorPlan p = tick(1500);
  EXPECT_FALSE(p.toolbar_changed) << "the figure must exceed the cap";
  EXPECT_THAT(p.tabs.steps, IsEmpty());
  set("auto_pressure", true);
  p = tick(1501);
  EXPECT_TRUE(p.toolbar_changed);
  EXPECT_THAT(p.tabs.steps, ElementsAre(unload(2, "RAM 1501 MB > 1500 MB")));
  p = tick(1600);
  EXPECT_TRUE(p.toolbar_changed);
  EXPECT_THAT(p.tabs.steps, ElementsAre(unload(1, "RAM 1600 MB > 1500 MB")));
  p = tick(1600);
  EXPECT_FALSE(p.toolbar_changed) << "only the active tab is left";
  EXPECT_THAT(p.tabs.steps, IsEmpty());
}

TEST_F(TickTest, SystemMemoryPressureUnloadsOnlyWhenAutomaticPressureIsOn) {
  set("ram_cap_mb", 0);
  figures.usage.sys_load = 84;
  EXPECT_THAT(tick(100000).tabs.steps, IsEmpty());
  figures.usage.sys_load = 90;
  set("auto_pressure", false);
  EXPECT_THAT(tick(100).tabs.steps, IsEmpty());
  set("auto_pressure", true);
  const MonitorPlan p = tick(100);
  EXPECT_TRUE(p.toolbar_changed);
  EXPECT_THAT(p.tabs.steps, ElementsAre(unload(2, "system memory 90 % used")));
}

TEST_F(TickTest, GameModeCapsTheJobWhileAnotherProgramIsFullScreenAndRestoresTheSettingsAfter) {
  os.cpus = 2;
  figures.fullscreen = true;
  MonitorPlan p = tick(10);
  EXPECT_TRUE(p.toolbar_changed);
  EXPECT_TRUE(p.tick->game_engaged);
  EXPECT_FALSE(tick(10).toolbar_changed) << "one transition, one change";
  figures.fullscreen = false;
  p = tick(10);
  EXPECT_TRUE(p.toolbar_changed);
  EXPECT_FALSE(p.tick->game_engaged);
  EXPECT_THAT(os.caps, ElementsAre(std::optional<std::uint64_t>(20'000), std::optional<std::uint64_t>(100'000)));
  EXPECT_THAT(os.weights, ElementsAre(true, false));

  set("cpu_cap", 5);  // the smaller cap wins
  figures.fullscreen = true;
  tick(10);
  EXPECT_EQ(os.caps.back(), std::optional<std::uint64_t>(10'000));
  set("game_mode", false);  // switched off while engaged
  p = tick(10);
  EXPECT_TRUE(p.toolbar_changed);
  EXPECT_FALSE(p.tick->game_engaged);
  EXPECT_THAT(trace_lines(), ElementsAre("game mode on", "game mode off", "game mode on", "game mode off"));
}

TEST_F(TickTest, ATabStartingOrStoppingSoundAsksForAPush) {
  EXPECT_FALSE(tick(10).toolbar_changed);
  view(1).audio = true;
  MonitorPlan p = tick(10);
  EXPECT_TRUE(p.toolbar_changed);
  EXPECT_EQ(p.tick->audible_mask, 0b10u);
  EXPECT_FALSE(tick(10).toolbar_changed);
  state.tabs[1].state = TabState::kAsleep;  // a sleeping page is not asked
  p = tick(10);
  EXPECT_TRUE(p.toolbar_changed);
  EXPECT_EQ(p.tick->audible_mask, 0u);
}

TEST_F(TickTest, AnUpdateBecomingReadyAsksForAPushOnce) {
  EXPECT_FALSE(tick(10).toolbar_changed);
  updates.update_status.state = "ready";
  MonitorPlan p = tick(10);
  EXPECT_TRUE(p.toolbar_changed);
  EXPECT_TRUE(p.tick->update_ready);
  EXPECT_FALSE(tick(10).toolbar_changed);
  EXPECT_TRUE(state.tick.update_ready);
}

TEST_F(TickTest, TheMinimizedWindowsTimeIsKeptAcrossTicksAndItsOpenTabSleepsFromTheTick) {
  set("sleep_minimized", true);
  window.mini = true;
  MonitorPlan p = tick(10);
  EXPECT_FALSE(p.toolbar_changed) << "counting the time is no change to show";
  EXPECT_EQ(p.tick->minimized_since, now());
  EXPECT_EQ(p.tabs.at, now());
  advance_s(30);
  p = tick(10);
  EXPECT_TRUE(p.toolbar_changed);
  EXPECT_THAT(p.tabs.steps, ElementsAre(TabStep{id(0), TabChange::kSleepOpen, "minimized: open tab sleeps"}));
  window.mini = false;
  p = tick(10);
  EXPECT_THAT(p.tabs.steps, ElementsAre(TabStep{id(0), TabChange::kWake, ""}));
  EXPECT_FALSE(p.tick->minimized_since);
}

}  // namespace
}  // namespace tovra::testing
