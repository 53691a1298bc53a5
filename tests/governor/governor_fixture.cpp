#include "governor/governor_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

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

void GovernorTest::select(std::size_t i) {
  const auto prev = state.active;
  if (prev && *prev != i && state.tabs[*prev].webview) {
    state.tabs[*prev].hidden_at = now();
    governor.on_tab_hidden(state, *prev);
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
