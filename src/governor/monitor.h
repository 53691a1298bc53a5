#pragma once
// The monitor: every 2 s its thread measures the browser's process tree and
// the system and posts MonitorTick; the loop's tick pass then frees memory,
// switches game mode and lets the open tab of a minimized window sleep.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "api/events.h"
#include "api/process_platform.h"
#include "api/services.h"
#include "app/governor.h"
#include "core/clock.h"
#include "governor/process_job.h"
#include "governor/sleep_governor.h"

namespace tovra {

class PublishedSettings;
class SettingsStore;

// Written only by the monitor thread, read anywhere without a lock.
struct MonitorFigures {
  ResourceFigures usage;
  std::atomic<bool> fullscreen{false};  // another program runs full screen
};

// The scripted-run stand-ins for the system's memory load and full-screen state.
struct MonitorOverrides {
  std::optional<std::uint32_t> memory_load;
  bool fullscreen = false;
};

// One measurement of the tree. Thread: the monitor thread only (tests call
// it directly).
class ProcessSampler {
 public:
  // REQUIRES: every reference outlives the sampler.
  ProcessSampler(ProcessPlatform& platform, const PublishedSettings& settings, MonitorFigures& figures,
                 MonitorOverrides overrides, std::int64_t start_ms);
  // Measures and publishes every figure; returns the memory figure (MB).
  std::uint32_t sample(std::int64_t now_ms);

 private:
  ProcessPlatform& platform_;
  const PublishedSettings& settings_;
  MonitorFigures& figures_;
  const MonitorOverrides overrides_;
  std::int64_t last_ms_;
  bool first_ = true;
  bool last_eco_ = false;
  std::unordered_map<std::uint32_t, std::uint64_t> cpu_ns_;  // per process, the previous sample
};

// The tick pass: reads the tabs, returns what changes for them and what it
// keeps for the next tick; only the job's limits it sets itself.
// Thread: the loop.
class TickPass final : public ResourceMonitor {
 public:
  static constexpr std::uint32_t kPressureLoad = 85;
  static constexpr std::uint32_t kGameCap = 10;

  // REQUIRES: every reference outlives the pass.
  TickPass(MonitorFigures& figures, ProcessJob& job, const SettingsStore& settings, const Updater& updater,
           const SleepGovernor& tabs, const Clock& clock);
  bool available() const override { return true; }
  MonitorPlan monitor_tick_pass(const AppState& state, std::uint32_t memory_mb) override;
  const ResourceFigures& figures() const override { return figures_.usage; }

 private:
  // Switches the job's limits when game mode starts or ends, and `engaged`
  // with them; true then.
  bool game_step(bool& engaged);
  std::optional<TabStep> memory_step(const AppState& state, std::uint32_t memory_mb) const;

  MonitorFigures& figures_;
  ProcessJob& job_;
  const SettingsStore& settings_;
  const Updater& updater_;
  const SleepGovernor& tabs_;
  const Clock& clock_;
};

// The whole governor of one browser: the tab rules, the tick pass and the
// monitor thread. Thread: built, started and stopped on the loop thread.
class ResourceGovernor {
 public:
  static constexpr std::int64_t kIntervalMs = 2000;

  // REQUIRES: every reference outlives the governor; job.create() has run.
  ResourceGovernor(ProcessPlatform& platform, ProcessJob& job, const SettingsStore& settings,
                   const Updater& updater, const Window& window, const Clock& clock, MonitorOverrides overrides);
  ~ResourceGovernor();

  TabGovernor& tabs() { return tabs_; }
  ResourceMonitor& monitor() { return pass_; }
  // Starts the monitor thread, which posts to `proxy` until stop().
  // REQUIRES: `proxy` outlives stop().
  void start(EventProxy& proxy);
  void stop();

 private:
  const Clock& clock_;
  ProcessJob& job_;
  MonitorFigures figures_;
  SleepGovernor tabs_;
  TickPass pass_;
  ProcessSampler sampler_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;  // GUARDED_BY(mu_)
  std::thread thread_;
};

}  // namespace tovra
