#pragma once
// What the resource governor asks of the operating system: the process list,
// per-process readings, the system's memory load, whether another program is
// full screen, and the levers (a processor cap on a group holding the
// browser's process tree, priority, efficiency). The decisions built on these
// readings live in the governor; a backend only reads and writes the system.
#include <cstdint>
#include <optional>
#include <vector>

namespace tovra {

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::uint32_t ppid = 0;
};

struct ProcessUsage {
  std::uint64_t private_bytes = 0;  // memory only this process uses
  std::uint64_t cpu_ns = 0;         // processor time since it started, user + system
};

// Thread rules: the reading calls (processes, usage, memory_load,
// other_fullscreen, set_efficiency) are made by the monitor thread only; the
// group calls (create_group, set_processor_cap, set_low_priority,
// leave_group) by whoever holds the process job's lock. A backend keeps the
// two sets' state apart. Every failure is answered with "nothing" or ignored:
// the governor has no one to report them to.
class ProcessPlatform {
 public:
  virtual ~ProcessPlatform() = default;
  virtual std::uint32_t self_pid() const = 0;
  virtual unsigned logical_processors() const = 0;  // 0 when unknown

  // Every process of the system as (pid, parent); empty when the list cannot be read.
  virtual std::vector<ProcessEntry> processes() = 0;
  // Nothing when the process is gone or may not be read.
  virtual std::optional<ProcessUsage> usage(std::uint32_t pid) = 0;
  // Percent of physical memory in use, 0..100.
  virtual std::optional<std::uint32_t> memory_load() = 0;
  // Another program's window is the active one and full screen; `tree` is the
  // browser's own processes, whose full-screen windows do not count.
  virtual bool other_fullscreen(const std::vector<std::uint32_t>& tree) = 0;
  // Efficient, low-clock running for every thread of the process, or the defaults.
  virtual void set_efficiency(std::uint32_t pid, bool on) = 0;

  // Puts the browser's process in a group of its own whose processor share
  // can be capped; its children join it as they start. True when the cap can
  // be applied. Called at most once.
  virtual bool create_group() = 0;
  // The group's processor share: `quota_us` of every `period_us` summed over
  // all processors, or no cap.
  // REQUIRES: create_group() returned true.
  virtual void set_processor_cap(std::optional<std::uint64_t> quota_us, std::uint64_t period_us) = 0;
  // The group's share of the processor against its siblings: low or normal.
  // True when the system took it; it can be undone at any time.
  // REQUIRES: create_group() returned true.
  virtual bool set_group_weight(bool low) = 0;
  // Lower (or normal) scheduling priority for every thread of the process.
  // True when every thread now has it: a normal user may lower a priority
  // but usually not raise it again.
  virtual bool set_low_priority(std::uint32_t pid, bool low) = 0;
  // A process started to outlive the browser leaves the group.
  virtual void leave_group(std::uint32_t pid) = 0;
};

}  // namespace tovra
