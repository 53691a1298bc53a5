#pragma once
// Tabs over the app tests' recording webviews, a fake clock and window, the
// published settings, and a fake of the operating system for the monitor.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/process_platform.h"
#include "app/app_fixture.h"
#include "governor/sleep_governor.h"
#include "settings/settings.h"

namespace tovra::testing {

class FakeProcesses final : public ProcessPlatform {
 public:
  std::uint32_t self = 100;
  unsigned cpus = 2;
  std::vector<ProcessEntry> all;
  std::map<std::uint32_t, ProcessUsage> readings;  // absent: cannot be read
  std::optional<std::uint32_t> load = 40;
  bool full = false;
  bool group_ok = true;
  std::vector<std::pair<std::uint32_t, bool>> efficiency_calls;
  std::vector<std::optional<std::uint64_t>> caps;
  std::vector<std::pair<std::uint32_t, bool>> priority_calls;
  std::vector<bool> weights;
  bool weight_ok = true;      // the group's weight can be written
  bool restore_ok = true;     // a lowered priority can be raised again

  std::uint32_t self_pid() const override { return self; }
  unsigned logical_processors() const override { return cpus; }
  std::vector<ProcessEntry> processes() override { return all; }
  std::optional<ProcessUsage> usage(std::uint32_t pid) override {
    auto it = readings.find(pid);
    return it == readings.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<std::uint32_t> memory_load() override { return load; }
  bool other_fullscreen(const std::vector<std::uint32_t>&) override { return full; }
  void set_efficiency(std::uint32_t pid, bool on) override { efficiency_calls.emplace_back(pid, on); }
  bool create_group() override { return group_ok; }
  void set_processor_cap(std::optional<std::uint64_t> quota, std::uint64_t) override { caps.push_back(quota); }
  bool set_group_weight(bool low) override {
    weights.push_back(low);
    return weight_ok;
  }
  bool set_low_priority(std::uint32_t pid, bool low) override {
    priority_calls.emplace_back(pid, low);
    return low || restore_ok;
  }
  void leave_group(std::uint32_t) override {}
};

class GovernorTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kS = 1000;

  void SetUp() override;
  void TearDown() override;

  // Appends a tab with a page; `loaded_ago_s` < 0 leaves it loading.
  std::size_t add_tab(int loaded_ago_s = 100);
  // Makes tab `i` the active one and hides the previous, as the handler
  // does; returns what the governor decided for the hidden tab.
  TabPlan select(std::size_t i);
  // Carries a plan out on `state` as the handler's tab strip does, so a test
  // can follow a tab through several passes.
  void apply(const TabPlan& plan);
  // The pass, its plan carried out.
  GovernorPlan pass();
  SleepGovernor::MinimizedCheck minimized_check();
  std::uint64_t id(std::size_t i) const { return state.tabs.at(i).id; }
  void advance_s(double s) { clock.advance_ms(static_cast<std::int64_t>(s * 1000)); }
  std::int64_t now() const { return clock.now_ms(); }
  ViewRecord& view(std::size_t i) { return *records.at(i); }
  std::vector<std::string> trace_lines() const;

  FakeClock clock;
  FakeWindow window;
  PublishedSettings published;
  std::atomic<bool> fullscreen{false};
  SleepGovernor governor{published, clock, window, fullscreen};
  AppState state;
  std::vector<std::shared_ptr<ViewRecord>> records;
  std::string trace_file;
};

}  // namespace tovra::testing
