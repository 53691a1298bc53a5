#include "governor/monitor.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/trace.h"
#include "settings/settings.h"

namespace tovra {

ProcessSampler::ProcessSampler(ProcessPlatform& platform, const PublishedSettings& settings,
                               MonitorFigures& figures, MonitorOverrides overrides, std::int64_t start_ms)
    : platform_(platform), settings_(settings), figures_(figures), overrides_(overrides), last_ms_(start_ms) {}

std::uint32_t ProcessSampler::sample(std::int64_t now_ms) {
  const std::vector<std::uint32_t> tree = process_tree(platform_.processes(), platform_.self_pid());
  const bool eco = settings_.eco_mode.load(std::memory_order_relaxed);
  const bool eco_everyone = first_ || eco != last_eco_;

  std::uint64_t private_bytes = 0;
  std::uint64_t cpu_ns = 0;
  std::unordered_map<std::uint32_t, std::uint64_t> seen;
  seen.reserve(tree.size());
  for (std::uint32_t pid : tree) {
    const std::optional<ProcessUsage> u = platform_.usage(pid);
    if (!u) continue;  // gone or not ours to read: it counts for nothing this time
    private_bytes += u->private_bytes;
    const auto before = cpu_ns_.find(pid);
    // A process's first sample only sets its baseline.
    if (before != cpu_ns_.end() && u->cpu_ns > before->second) cpu_ns += u->cpu_ns - before->second;
    if (eco_everyone || before == cpu_ns_.end()) platform_.set_efficiency(pid, eco);
    seen.emplace(pid, u->cpu_ns);
  }

  const double elapsed_s = std::max<std::int64_t>(now_ms - last_ms_, 1) / 1000.0;
  const unsigned n = platform_.logical_processors() ? platform_.logical_processors() : 4;
  const double share = static_cast<double>(cpu_ns) / 1e9 / (elapsed_s * n);
  const auto cpu_tenths = static_cast<std::uint32_t>(std::clamp(std::lround(share * 1000), 0L, 1000L));
  last_ms_ = now_ms;
  cpu_ns_ = std::move(seen);
  first_ = false;
  last_eco_ = eco;

  const auto mem_mb = static_cast<std::uint32_t>(std::min<std::uint64_t>(private_bytes >> 20, UINT32_MAX));
  ResourceFigures& u = figures_.usage;
  u.mem_mb.store(mem_mb, std::memory_order_relaxed);
  u.cpu_tenths.store(cpu_tenths, std::memory_order_relaxed);
  u.procs.store(static_cast<std::uint32_t>(tree.size()), std::memory_order_relaxed);
  const std::uint32_t load = overrides_.memory_load ? *overrides_.memory_load : platform_.memory_load().value_or(0);
  u.sys_load.store(load, std::memory_order_relaxed);
  const bool full = overrides_.fullscreen || platform_.other_fullscreen(tree);
  figures_.fullscreen.store(full, std::memory_order_relaxed);
  u.game.store(full && settings_.game_mode.load(std::memory_order_relaxed), std::memory_order_relaxed);
  return mem_mb;
}

TickPass::TickPass(MonitorFigures& figures, ProcessJob& job, const SettingsStore& settings,
                   const Updater& updater, const SleepGovernor& tabs, const Clock& clock)
    : figures_(figures), job_(job), settings_(settings), updater_(updater), tabs_(tabs), clock_(clock) {}

MonitorPlan TickPass::monitor_tick_pass(const AppState& state, std::uint32_t memory_mb) {
  MonitorPlan plan;
  plan.tabs.at = clock_.now_ms();
  TickState next = state.tick;
  bool changed = false;
  std::uint64_t audible = 0;
  for (std::size_t i = 0; i < state.tabs.size() && i < 64; ++i) {
    const Tab& t = state.tabs[i];
    if (t.state == TabState::kAwake && t.webview && t.webview->playing_audio()) audible |= std::uint64_t{1} << i;
  }
  if (audible != next.audible_mask) {
    next.audible_mask = audible;
    changed = true;
  }
  const bool ready = updater_.status().state == "ready";
  if (ready != next.update_ready) {
    next.update_ready = ready;
    changed = true;
  }
  if (game_step(next.game_engaged)) changed = true;
  // Both decided from the state as it came: unloading never picks the open
  // tab and the minimized window concerns only the open tab, so neither
  // needs the other's step applied first.
  if (auto unload = memory_step(state, memory_mb)) {
    plan.tabs.steps.push_back(std::move(*unload));
    changed = true;
  }
  auto minimized = tabs_.minimized_check(state, plan.tabs.at);
  next.minimized_since = minimized.minimized_since;
  if (minimized.step) {
    plan.tabs.steps.push_back(std::move(*minimized.step));
    changed = true;
  }
  plan.tick = next;
  plan.toolbar_changed = changed;
  return plan;
}

bool TickPass::game_step(bool& engaged) {
  const bool game_mode = settings_.published().game_mode.load(std::memory_order_relaxed);
  const bool full = figures_.fullscreen.load(std::memory_order_relaxed);
  const bool engage = game_mode && full;
  if (engage == engaged) return false;
  engaged = engage;
  const Settings s = settings_.get();
  if (engage) {
    trace("game mode on");
    job_.set_job_limits(std::min(s.cpu_cap, kGameCap), true);
  } else {
    trace("game mode off");
    job_.set_job_limits(s.cpu_cap, s.low_priority);
  }
  return true;
}

std::optional<TabStep> TickPass::memory_step(const AppState& state, std::uint32_t memory_mb) const {
  const PublishedSettings& p = settings_.published();
  const std::uint32_t cap = p.ram_cap_mb.load(std::memory_order_relaxed);
  if (cap != 0 && memory_mb > cap)
    return tabs_.unload_one_tab(state, "RAM " + std::to_string(memory_mb) + " MB > " + std::to_string(cap) + " MB");
  const std::uint32_t load = figures_.usage.sys_load.load(std::memory_order_relaxed);
  if (load >= kPressureLoad && p.auto_pressure.load(std::memory_order_relaxed))
    return tabs_.unload_one_tab(state, "system memory " + std::to_string(load) + " % used");
  return std::nullopt;
}

ResourceGovernor::ResourceGovernor(ProcessPlatform& platform, ProcessJob& job, const SettingsStore& settings,
                                   const Updater& updater, const Window& window, const Clock& clock,
                                   MonitorOverrides overrides)
    : clock_(clock),
      job_(job),
      tabs_(settings.published(), clock, window, figures_.fullscreen),
      pass_(figures_, job, settings, updater, tabs_, clock),
      sampler_(platform, settings.published(), figures_, overrides, clock.now_ms()) {
  figures_.usage.job.store(job.active(), std::memory_order_relaxed);
}

ResourceGovernor::~ResourceGovernor() { stop(); }

void ResourceGovernor::start(EventProxy& proxy) {
  if (thread_.joinable()) return;
  thread_ = std::thread([this, &proxy] {
    // Named so its own cost can be told apart (top -H, /proc/<pid>/task).
    pthread_setname_np(pthread_self(), "tovra-monitor");
    // The first sample comes at once, so the figures Settings shows are
    // measured from the start rather than zero for the first interval.
    std::unique_lock<std::mutex> lock(mu_);
    do {
      lock.unlock();
      const std::uint32_t mb = sampler_.sample(clock_.now_ms());
      figures_.usage.prio_held.store(job_.priority_held(), std::memory_order_relaxed);
      proxy.post(AppEvent::monitor_tick(mb));
      lock.lock();
    } while (!cv_.wait_for(lock, std::chrono::milliseconds(kIntervalMs), [this] { return stopping_; }));
  });
}

void ResourceGovernor::stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace tovra
