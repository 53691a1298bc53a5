#pragma once
// The browser's process tree as one unit for the processor cap and the
// priority: a group of our own when the system lets us make one, whose
// weight lowers and restores the priority; without one, the priority of the
// browser's child processes.
#include <cstdint>
#include <mutex>
#include <vector>

#include "api/process_platform.h"
#include "settings/job_limits.h"

namespace tovra {

// Every process whose parent chain reaches `root`, `root` first, in the order
// they were found (breadth first). A process listed as its own parent is not
// followed.
std::vector<std::uint32_t> process_tree(const std::vector<ProcessEntry>& all, std::uint32_t root);

// The group's quota per period for a cap in percent of the whole machine,
// never below 5 %; nothing (no cap) at 100 or more.
std::optional<std::uint64_t> cpu_quota_us(std::uint32_t cap_percent, unsigned processors,
                                          std::uint64_t period_us);

// Thread rules: create() once, on the main thread before the first webview
// exists; set_job_limits from any thread (the settings store calls it under
// its lock, game mode from the loop); active() from any thread.
class ProcessJob final : public JobLimits {
 public:
  static constexpr std::uint64_t kPeriodUs = 100'000;

  // REQUIRES: `platform` outlives the job.
  explicit ProcessJob(ProcessPlatform& platform) : platform_(platform) {}

  // Makes the group; without one the processor cap has no effect, while low
  // priority still works process by process.
  void create();
  bool active() const;

  void set_job_limits(std::uint32_t cpu_cap, bool low_priority);
  // Low priority was asked off but the system kept it: it lasts until the
  // browser restarts.
  bool priority_held() const;
  void apply_job_limits(std::uint32_t cpu_cap, bool low_priority) override {
    set_job_limits(cpu_cap, low_priority);
  }

 private:
  ProcessPlatform& platform_;
  mutable std::mutex mu_;
  bool created_ = false;                  // GUARDED_BY(mu_)
  bool active_ = false;                   // GUARDED_BY(mu_)
  bool low_ = false;                      // GUARDED_BY(mu_): the priority last applied
  bool held_ = false;                     // GUARDED_BY(mu_)
  std::optional<std::uint64_t> quota_;    // GUARDED_BY(mu_): the cap last applied
  bool cap_applied_ = false;              // GUARDED_BY(mu_)
};

}  // namespace tovra
