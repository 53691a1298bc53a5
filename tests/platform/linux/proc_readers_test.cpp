#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/linux/proc_readers.h"
#include "platform/linux/process_linux.h"

namespace tovra::linux_platform {
namespace {

using ::testing::UnorderedElementsAre;

const std::string kProc = std::string(TOVRA_LINUX_FIXTURES) + "/proc";

TEST(ProcReaders, StatFieldsAreCountedFromTheLastParenthesis) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> ppid;
    std::uint64_t ticks;
  };
  for (const Case& c : {
           Case{"7 (bash) S 1 7 7 0 -1 0 0 0 0 0 12 30 0 0", 1, 42},
           Case{"9 (a) (b) c) R 4 9 9 0 -1 0 0 0 0 0 5 6 0 0", 4, 11},
           Case{"9 (x y) S 4 9 9 0 -1 0 0 0 0 0 5", std::nullopt, 0},  // cut short
           Case{"9 (x) S four 9 9 0 -1 0 0 0 0 0 5 6 0 0", std::nullopt, 0},
           Case{"garbage", std::nullopt, 0},
       }) {
    SCOPED_TRACE(c.text);
    const auto s = parse_stat(c.text);
    ASSERT_EQ(s.has_value(), c.ppid.has_value());
    if (!s) continue;
    EXPECT_EQ(s->ppid, *c.ppid);
    EXPECT_EQ(s->cpu_ticks, c.ticks);
  }
}

TEST(ProcReaders, PrivateMemoryAndLoadComeFromTheirLines) {
  EXPECT_EQ(parse_smaps_private("Rss: 9 kB\nPrivate_Clean:   3 kB\nShared_Dirty: 7 kB\nPrivate_Dirty: 5 kB\n"),
            8u * 1024);
  EXPECT_EQ(parse_smaps_private("Rss: 9 kB\nPrivate_Clean: 3 kB\n"), std::nullopt);
  EXPECT_EQ(parse_statm_private_pages("5000 1200 200 10 0 900 0\n"), 1000u);
  EXPECT_EQ(parse_statm_private_pages("5000 100 200 10 0 900 0\n"), 0u);
  EXPECT_EQ(parse_statm_private_pages("5000 1200"), std::nullopt);
  EXPECT_EQ(parse_memory_load("MemTotal: 1000 kB\nMemFree: 1 kB\nMemAvailable: 150 kB\n"), 85u);
  EXPECT_EQ(parse_memory_load("MemTotal: 1000 kB\nMemAvailable: 1000 kB\n"), 0u);
  EXPECT_EQ(parse_memory_load("MemTotal: 0 kB\nMemAvailable: 0 kB\n"), std::nullopt);
  EXPECT_EQ(parse_memory_load("MemTotal: 1000 kB\n"), std::nullopt);
}

TEST(ProcReaders, CgroupMountAndPathAreFound) {
  EXPECT_EQ(parse_cgroup2_mount("1 0 0:1 / / rw - ext4 /dev/x rw\n"
                                "30 22 0:26 / /sys/fs/cgroup/unified rw,relatime shared:9 - cgroup2 cgroup2 rw\n"),
            "/sys/fs/cgroup/unified");
  EXPECT_EQ(parse_cgroup2_mount("30 22 0:26 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"), std::nullopt);
  EXPECT_EQ(parse_cgroup2_path("4:memory:/x\n0::/user.slice/a.scope\n"), "/user.slice/a.scope");
  EXPECT_EQ(parse_cgroup2_path("4:memory:/x\n"), std::nullopt);
  // A copy started by another browser leaves that browser's group.
  EXPECT_EQ(outside_inherited_group("/user.slice/s.scope/tovra-41", 77), "/user.slice/s.scope");
  EXPECT_EQ(outside_inherited_group("/tovra-41", 77), "/");
  EXPECT_EQ(outside_inherited_group("/user.slice/s.scope/tovra-77", 77), std::nullopt);
  EXPECT_EQ(outside_inherited_group("/user.slice/s.scope", 77), std::nullopt);
  EXPECT_EQ(outside_inherited_group("/a/tovra-4x1", 77), std::nullopt);
  EXPECT_EQ(outside_inherited_group("/a/tovra-", 77), std::nullopt);
}

TEST(LinuxProcessesTest, ReadsTheTreeAndItsUsageFromAProcFolder) {
  LinuxProcesses procs(kProc);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  for (const ProcessEntry& e : procs.processes()) entries.emplace_back(e.pid, e.ppid);
  EXPECT_THAT(entries, UnorderedElementsAre(std::pair(100u, 1u), std::pair(101u, 100u), std::pair(102u, 101u)));

  const long hz = ::sysconf(_SC_CLK_TCK);
  const auto browser = procs.usage(100);
  ASSERT_TRUE(browser);
  const long page = ::sysconf(_SC_PAGESIZE);
  EXPECT_EQ(browser->private_bytes, 25000u * page);
  EXPECT_EQ(browser->cpu_ns, 300u * (1'000'000'000u / hz));
  EXPECT_EQ(procs.usage(101)->private_bytes, 512u * page);
  EXPECT_EQ(procs.usage(102), std::nullopt) << "no statm: not readable";
  EXPECT_EQ(procs.usage(999), std::nullopt);
  EXPECT_EQ(procs.memory_load(), 85u);
}

}  // namespace
}  // namespace tovra::linux_platform
