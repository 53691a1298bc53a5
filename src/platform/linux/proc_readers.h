#pragma once
// Readers of the /proc files the monitor uses, parsing only: each takes the
// file's text (or the /proc root) so fixture folders can stand in for /proc.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::linux_platform {

struct StatFields {
  std::uint32_t ppid = 0;
  std::uint64_t cpu_ticks = 0;  // utime + stime, in clock ticks
};

// "/proc/<pid>/stat". The command name may hold spaces and parentheses, so
// the fields are counted from its last ")".
std::optional<StatFields> parse_stat(std::string_view text);
// Private_Clean + Private_Dirty of "/proc/<pid>/smaps_rollup", in bytes.
std::optional<std::uint64_t> parse_smaps_private(std::string_view text);
// Resident minus shared (file and shared-memory) pages of "/proc/<pid>/statm",
// in pages: the process's own anonymous memory. The kernel keeps these as
// counters, so reading them costs microseconds where smaps_rollup walks every
// page table (milliseconds per renderer).
std::optional<std::uint64_t> parse_statm_private_pages(std::string_view text);
// (MemTotal - MemAvailable) / MemTotal of "/proc/meminfo" in whole percent.
std::optional<std::uint32_t> parse_memory_load(std::string_view text);
// The numeric entries of a /proc folder.
std::vector<std::uint32_t> list_pids(const std::string& proc_root);

// Where the cgroup v2 hierarchy is mounted, from "/proc/self/mountinfo".
std::optional<std::string> parse_cgroup2_mount(std::string_view mountinfo);
// This process's cgroup v2 path ("0::<path>") from "/proc/self/cgroup".
std::optional<std::string> parse_cgroup2_path(std::string_view cgroup);

// When `path` is another browser's group ("/.../tovra-<pid>" of a pid other
// than `self`): the group above it ("/" at the top). Otherwise nothing.
std::optional<std::string> outside_inherited_group(std::string_view path, std::uint32_t self);

// Reads a small file whole; nothing when it cannot be opened. One open, one
// or two reads, one close, without the stream machinery.
std::optional<std::string> read_small_file(const std::string& path);

}  // namespace tovra::linux_platform
