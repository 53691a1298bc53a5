#pragma once
// The governor's view of Linux: the process tree from /proc, private memory
// from statm (smaps_rollup's figure costs a page-table walk per process), processor time from stat, the memory load from meminfo,
// a cgroup v2 group of our own for the processor cap, nice for priority, the
// scheduler's utilization clamp for efficiency, and the X11 full-screen check.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "api/process_platform.h"

namespace tovra::linux_platform {

class FullscreenProbe;

// Thread rules as ProcessPlatform's; processes() may also be called by the
// process job on any thread (its cache has its own lock).
class LinuxProcesses final : public ProcessPlatform {
 public:
  // The nice value of low priority; 0 is the normal one.
  static constexpr int kLowNice = 10;
  // The group's cpu.weight at low priority (about what nice 10 gives a
  // process against nice 0); 100 is the normal one.
  static constexpr int kLowWeight = 10;
  // The highest utilization (of 1024) a process may ask of the processor in
  // efficiency mode: the scheduler picks slow cores and low clocks for it.
  static constexpr std::uint32_t kEfficientUtilMax = 384;

  // `proc_root` is "/proc" except in tests.
  explicit LinuxProcesses(std::string proc_root = "/proc");
  // Leaves and removes the group when it is empty by then.
  ~LinuxProcesses() override;

  std::uint32_t self_pid() const override;
  unsigned logical_processors() const override;
  std::vector<ProcessEntry> processes() override;
  std::optional<ProcessUsage> usage(std::uint32_t pid) override;
  std::optional<std::uint32_t> memory_load() override;
  bool other_fullscreen(const std::vector<std::uint32_t>& tree) override;
  void set_efficiency(std::uint32_t pid, bool on) override;

  // A process another browser started leaves that browser's group. Every
  // start calls it, the maintenance runs too.
  static void leave_inherited_group();
  bool create_group() override;
  void set_processor_cap(std::optional<std::uint64_t> quota_us, std::uint64_t period_us) override;
  bool set_group_weight(bool low) override;
  bool set_low_priority(std::uint32_t pid, bool low) override;
  void leave_group(std::uint32_t pid) override;

 private:
  std::string pid_path(std::uint32_t pid, const char* leaf) const;

  const std::string proc_;
  const long ticks_per_s_;
  const long page_size_;
  std::mutex ppid_mu_;
  // A process's parent only changes when it is handed to init, which never
  // makes it ours, so each is read once; the tree's own are refreshed by usage().
  std::unordered_map<std::uint32_t, std::uint32_t> ppid_;  // GUARDED_BY(ppid_mu_)
  std::unique_ptr<FullscreenProbe> fullscreen_;            // monitor thread only
  std::mutex group_mu_;
  std::string group_;   // GUARDED_BY(group_mu_): our group's folder, "" when none
  std::string parent_;  // GUARDED_BY(group_mu_): the folder we came from
};

}  // namespace tovra::linux_platform
