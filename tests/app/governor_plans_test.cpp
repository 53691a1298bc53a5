// The governor's plans as the handler carries them out: each step on the tab
// it names, with its trace line, at the plan's own instant.
#include <cstdlib>
#include <deque>
#include <sstream>

#include "app/app_fixture.h"
#include "core/files.h"
#include "core/trace.h"

namespace tovra::testing {
namespace {

class GovernorPlansTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    capture_trace();
    hooks.governor_pass_fn = [this](const AppState&) {
      if (plans.empty()) return GovernorPlan{};
      GovernorPlan p = std::move(plans.front());
      plans.pop_front();
      return p;
    };
  }
  std::vector<std::string> trace_lines() const {
    std::vector<std::string> out;
    std::istringstream in(files::read(trace_file).value_or(""));
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find(" ms ");
      out.push_back(at == std::string::npos ? line : line.substr(at + 4));
    }
    return out;
  }
  const Tab& tab(std::size_t i) const { return st().tabs.at(i); }

  std::deque<GovernorPlan> plans;  // what the next passes return
};

TEST_F(GovernorPlansTest, EachStepChangesOnlyTheTabItNamesAtThePlansInstant) {
  start();
  open_sites(4);  // the new tab page, then site0..site3; site3 is shown
  auto view = [&](std::size_t i) { return factory.for_tab(id_at(i)); };
  const std::string unload_line = "tab " + std::to_string(id_at(3)) + " asleep 30 min: unloading";
  plans.push_back({{1000, {{id_at(1), TabChange::kSleep, ""},
                           {id_at(2), TabChange::kSleepOpen, ""},
                           {999, TabChange::kUnload, "tab 999 is gone"},
                           {id_at(3), TabChange::kUnload, unload_line}}},
                   std::nullopt});
  key("c");
  EXPECT_EQ(tab(1).state, TabState::kAsleep);
  EXPECT_EQ(tab(1).asleep_at, 1000) << "the time asleep is the plan's";
  EXPECT_EQ(view(1)->suspends, 1);
  EXPECT_EQ(tab(2).state, TabState::kAsleep);
  EXPECT_FALSE(tab(2).asleep_at) << "the open tab's sleep is not timed";
  EXPECT_EQ(view(2)->suspends, 1);
  EXPECT_EQ(tab(3).state, TabState::kOff);
  EXPECT_FALSE(tab(3).webview);
  EXPECT_TRUE(view(3)->closed);
  EXPECT_EQ(tab(4).state, TabState::kAwake);
  EXPECT_EQ(view(4)->suspends, 0);
  EXPECT_EQ(snapshot()["tabs"][1]["st"], "asleep");
  EXPECT_EQ(snapshot()["tabs"][3]["st"], "off");

  const int resumed1 = view(1)->resumes, resumed2 = view(2)->resumes;
  plans.push_back({{2000, {{id_at(1), TabChange::kWake, ""}, {id_at(2), TabChange::kStartAsleepTime, ""}}},
                   std::nullopt});
  key("c");
  EXPECT_EQ(tab(1).state, TabState::kAwake);
  EXPECT_FALSE(tab(1).asleep_at);
  EXPECT_EQ(view(1)->resumes, resumed1 + 1);
  EXPECT_EQ(tab(2).state, TabState::kAsleep);
  EXPECT_EQ(tab(2).asleep_at, 2000);
  EXPECT_EQ(view(2)->suspends, 1);
  EXPECT_EQ(view(2)->resumes, resumed2);

  const auto lines = trace_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), unload_line), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "tab 999 is gone"), 0) << "a step for no tab is dropped whole";
}

TEST_F(GovernorPlansTest, ATabThatGoesToTheBackSleepsAtOnceWhenTheGovernorSaysSo) {
  std::vector<std::uint64_t> asked;
  hooks.on_tab_hidden_fn = [&](const AppState& s, std::size_t i) {
    EXPECT_TRUE(s.tabs.at(i).hidden_at) << "out of sight before the governor is asked";
    asked.push_back(s.tabs.at(i).id);
    return TabPlan{clock.now_ms(), {{s.tabs.at(i).id, TabChange::kSleep, ""}}};
  };
  start();
  open_sites(2);
  asked.clear();
  const std::uint64_t shown = id_at(2);
  tb(R"({"t":"sel","id":)" + std::to_string(id_at(1)) + "}");
  EXPECT_EQ(asked, std::vector<std::uint64_t>{shown});
  EXPECT_EQ(tab(2).state, TabState::kAsleep);
  EXPECT_EQ(tab(2).asleep_at, clock.now_ms());
  EXPECT_EQ(factory.for_tab(shown)->suspends, 1);
  EXPECT_EQ(snapshot()["tabs"][2]["st"], "asleep");

  // Selected again, it wakes as every selection does.
  tb(R"({"t":"sel","id":)" + std::to_string(shown) + "}");
  EXPECT_EQ(tab(2).state, TabState::kAwake);
  EXPECT_FALSE(tab(2).asleep_at);
}

}  // namespace
}  // namespace tovra::testing
