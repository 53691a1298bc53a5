#include "governor/process_job.h"

#include <algorithm>
#include <unordered_set>

#include "core/trace.h"

namespace tovra {

std::vector<std::uint32_t> process_tree(const std::vector<ProcessEntry>& all, std::uint32_t root) {
  std::vector<std::uint32_t> tree{root};
  std::unordered_set<std::uint32_t> seen{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const std::uint32_t parent = tree[i];
    for (const ProcessEntry& e : all) {
      if (e.ppid != parent || e.pid == parent) continue;
      if (seen.insert(e.pid).second) tree.push_back(e.pid);
    }
  }
  return tree;
}

std::optional<std::uint64_t> cpu_quota_us(std::uint32_t cap_percent, unsigned processors,
                                          std::uint64_t period_us) {
  if (cap_percent >= 100) return std::nullopt;
  const std::uint64_t cap = std::max<std::uint32_t>(cap_percent, 5);
  return cap * period_us * std::max(processors, 1u) / 100;
}

void ProcessJob::create() {
  std::lock_guard<std::mutex> lock(mu_);
  if (created_) return;
  created_ = true;
  active_ = platform_.create_group();
}

bool ProcessJob::active() const {
  std::lock_guard<std::mutex> lock(mu_);
  return active_;
}

void ProcessJob::set_job_limits(std::uint32_t cpu_cap, bool low_priority) {
  std::lock_guard<std::mutex> lock(mu_);
  if (active_) {
    const auto quota = cpu_quota_us(cpu_cap, platform_.logical_processors(), kPeriodUs);
    if (!cap_applied_ || quota != quota_) {
      platform_.set_processor_cap(quota, kPeriodUs);
      quota_ = quota;
      cap_applied_ = true;
    }
  }
  if (low_priority == low_) return;
  low_ = low_priority;
  // The group's weight can be undone; a process's priority usually cannot.
  if (active_ && platform_.set_group_weight(low_priority)) {
    held_ = false;
    return;
  }
  // The engine's processes start theirs from their parents, so only a change
  // needs a walk over the tree. The browser's own process keeps its priority:
  // what it starts to outlive it (an updated copy, the wipe) starts normal.
  const std::uint32_t self = platform_.self_pid();
  bool all = true;
  for (std::uint32_t pid : process_tree(platform_.processes(), self))
    if (pid != self) all = platform_.set_low_priority(pid, low_priority) && all;
  held_ = !low_priority && !all;
  if (held_) trace("priority: the system keeps it low until the browser restarts");
}

bool ProcessJob::priority_held() const {
  std::lock_guard<std::mutex> lock(mu_);
  return held_;
}

}  // namespace tovra
