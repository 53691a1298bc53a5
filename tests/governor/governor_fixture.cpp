#include "governor/governor_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "core/trace.h"

namespace tovra::testing {

void GovernorTest::SetUp() {
  const char* tmp = std::getenv("TOVRA_TEST_TMP");
  trace_file = std::string(tmp ? tmp : "/tmp") + "/governor-trace-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
  std::remove(trace_file.c_str());
  set_trace_path_for_testing(trace_file.c_str());
  setenv("TOVRA_TRACE", "", 1);
}

void GovernorTest::TearDown() {
  unsetenv("TOVRA_TRACE");
  set_trace_path_for_testing(nullptr);
  std::remove(trace_file.c_str());
}

std::size_t GovernorTest::add_tab(int loaded_ago_s) {
  Tab t;
  t.id = state.next_id++;
  auto r = std::make_shared<ViewRecord>();
  t.webview = std::make_unique<FakeWebview>(r);
  t.state = TabState::kAwake;
  t.last_active = now();
  if (loaded_ago_s < 0) t.loading = true;
  else t.loaded_at = now() - loaded_ago_s * kS;
  state.tabs.push_back(std::move(t));
  records.push_back(r);
  if (!state.active) state.active = 0;
  return state.tabs.size() - 1;
}

TabPlan GovernorTest::select(std::size_t i) {
  TabPlan hidden;
  const auto prev = state.active;
  if (prev && *prev != i && state.tabs[*prev].webview) {
    state.tabs[*prev].hidden_at = now();
    hidden = governor.on_tab_hidden(state, *prev);
    apply(hidden);
  }
  Tab& t = state.tabs[i];
  t.last_active = now();
  t.hidden_at.reset();
  t.asleep_at.reset();
  state.active = i;
  if (t.webview) {
    t.webview->resume();
    t.state = TabState::kAwake;
  }
  return hidden;
}

void GovernorTest::apply(const TabPlan& plan) {
  for (const TabStep& step : plan.steps) {
    Tab* t = state.find_tab(step.tab_id);
    ASSERT_TRUE(t) << "a step for a tab that is not there: " << step.tab_id;
    switch (step.change) {
      case TabChange::kSleep:
        t->asleep_at = plan.at;
        [[fallthrough]];
      case TabChange::kSleepOpen:
        t->webview->suspend();
        t->state = TabState::kAsleep;
        break;
      case TabChange::kWake:
        t->webview->resume();
        t->state = TabState::kAwake;
        t->asleep_at.reset();
        break;
      case TabChange::kUnload:
        t->webview->close();
        t->webview.reset();
        t->state = TabState::kOff;
        t->loading = false;
        break;
      case TabChange::kStartAsleepTime:
        t->asleep_at = plan.at;
        break;
    }
  }
}

GovernorPlan GovernorTest::pass() {
  GovernorPlan plan = governor.governor_pass(std::as_const(state));
  apply(plan.tabs);
  return plan;
}

SleepGovernor::MinimizedCheck GovernorTest::minimized_check() {
  SleepGovernor::MinimizedCheck check = governor.minimized_check(state, now());
  state.tick.minimized_since = check.minimized_since;
  if (check.step) apply({now(), {*check.step}});
  return check;
}

std::vector<std::string> GovernorTest::trace_lines() const {
  std::vector<std::string> out;
  std::ifstream in(trace_file);
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find(" ms ");
    out.push_back(at == std::string::npos ? line : line.substr(at + 4));
  }
  return out;
}

}  // namespace tovra::testing
