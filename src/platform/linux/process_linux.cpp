#include "platform/linux/process_linux.h"

#include <fcntl.h>
#include <linux/sched.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/fullscreen_x11.h"
#include "platform/linux/proc_readers.h"

namespace tovra::linux_platform {
namespace {

// The kernel's sched_setattr record (the C library has no wrapper).
struct SchedAttr {
  std::uint32_t size;
  std::uint32_t sched_policy;
  std::uint64_t sched_flags;
  std::int32_t sched_nice;
  std::uint32_t sched_priority;
  std::uint64_t sched_runtime;
  std::uint64_t sched_deadline;
  std::uint64_t sched_period;
  std::uint32_t sched_util_min;
  std::uint32_t sched_util_max;
};

constexpr std::uint64_t kKeepPolicy = 0x08;   // SCHED_FLAG_KEEP_POLICY
constexpr std::uint64_t kKeepParams = 0x10;   // SCHED_FLAG_KEEP_PARAMS
constexpr std::uint64_t kUtilClampMax = 0x40; // SCHED_FLAG_UTIL_CLAMP_MAX
constexpr std::uint32_t kUtilFull = 1024;

int sched_setattr(pid_t tid, SchedAttr& attr) {
  return static_cast<int>(::syscall(SYS_sched_setattr, tid, &attr, 0u));
}

bool write_file(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

}  // namespace

LinuxProcesses::LinuxProcesses(std::string proc_root)
    : proc_(std::move(proc_root)),
      ticks_per_s_(::sysconf(_SC_CLK_TCK) > 0 ? ::sysconf(_SC_CLK_TCK) : 100),
      page_size_(::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096),
      fullscreen_(std::make_unique<FullscreenProbe>()) {}

LinuxProcesses::~LinuxProcesses() {
  std::lock_guard<std::mutex> lock(group_mu_);
  if (group_.empty()) return;
  // Best effort: processes still in the group keep it; an empty group is removed.
  if (write_file(parent_ + "/cgroup.procs", std::to_string(::getpid()))) ::rmdir(group_.c_str());
}

std::string LinuxProcesses::pid_path(std::uint32_t pid, const char* leaf) const {
  return proc_ + "/" + std::to_string(pid) + "/" + leaf;
}

std::uint32_t LinuxProcesses::self_pid() const { return static_cast<std::uint32_t>(::getpid()); }

unsigned LinuxProcesses::logical_processors() const {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

std::vector<ProcessEntry> LinuxProcesses::processes() {
  const std::vector<std::uint32_t> pids = list_pids(proc_);
  std::lock_guard<std::mutex> lock(ppid_mu_);
  std::unordered_map<std::uint32_t, std::uint32_t> now;
  now.reserve(pids.size());
  std::vector<ProcessEntry> out;
  out.reserve(pids.size());
  for (std::uint32_t pid : pids) {
    std::uint32_t ppid = 0;
    if (auto it = ppid_.find(pid); it != ppid_.end()) {
      ppid = it->second;
    } else {
      auto text = read_small_file(pid_path(pid, "stat"));
      auto stat = text ? parse_stat(*text) : std::nullopt;
      if (!stat) continue;  // ended meanwhile
      ppid = stat->ppid;
    }
    now.emplace(pid, ppid);
    out.push_back({pid, ppid});
  }
  ppid_ = std::move(now);
  return out;
}

std::optional<ProcessUsage> LinuxProcesses::usage(std::uint32_t pid) {
  auto stat_text = read_small_file(pid_path(pid, "stat"));
  auto stat = stat_text ? parse_stat(*stat_text) : std::nullopt;
  if (!stat) return std::nullopt;
  {
    std::lock_guard<std::mutex> lock(ppid_mu_);
    ppid_[pid] = stat->ppid;
  }
  auto statm = read_small_file(pid_path(pid, "statm"));
  auto pages = statm ? parse_statm_private_pages(*statm) : std::nullopt;
  if (!pages) return std::nullopt;
  ProcessUsage u;
  u.private_bytes = *pages * static_cast<std::uint64_t>(page_size_);
  u.cpu_ns = stat->cpu_ticks * (1'000'000'000ull / static_cast<std::uint64_t>(ticks_per_s_));
  return u;
}

std::optional<std::uint32_t> LinuxProcesses::memory_load() {
  auto text = read_small_file(proc_ + "/meminfo");
  return text ? parse_memory_load(*text) : std::nullopt;
}

bool LinuxProcesses::other_fullscreen(const std::vector<std::uint32_t>& tree) {
  return fullscreen_->other_fullscreen(tree);
}

void LinuxProcesses::set_efficiency(std::uint32_t pid, bool on) {
  // Policy and clamp are per thread; threads started later inherit them.
  for (std::uint32_t tid : list_pids(pid_path(pid, "task"))) {
    SchedAttr attr{};
    attr.size = sizeof attr;
    attr.sched_policy = on ? SCHED_BATCH : SCHED_OTHER;
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, tid);
    attr.sched_nice = errno == 0 ? nice : 0;  // keep the thread's priority
    // Failures (an older kernel, no clamp support) leave the thread as it was.
    sched_setattr(static_cast<pid_t>(tid), attr);
    SchedAttr clamp{};
    clamp.size = sizeof clamp;
    clamp.sched_flags = kKeepPolicy | kKeepParams | kUtilClampMax;
    clamp.sched_util_max = on ? kEfficientUtilMax : kUtilFull;
    sched_setattr(static_cast<pid_t>(tid), clamp);
  }
}

namespace {
struct CgroupPlace {
  std::string mount, path;
};

// Where this process sits in the cgroup v2 tree, after leaving another
// browser's group: a copy that browser started (updated, installed, the
// wipe) is not its to cap, and must not keep its group alive.
std::optional<CgroupPlace> own_cgroup(const std::string& proc) {
  auto mountinfo = read_small_file(proc + "/self/mountinfo");
  auto cgroup = read_small_file(proc + "/self/cgroup");
  auto mount = mountinfo ? parse_cgroup2_mount(*mountinfo) : std::nullopt;
  auto path = cgroup ? parse_cgroup2_path(*cgroup) : std::nullopt;
  if (!mount || !path) return std::nullopt;
  if (const auto above = outside_inherited_group(*path, static_cast<std::uint32_t>(::getpid()))) {
    if (write_file(*mount + (*above == "/" ? "" : *above) + "/cgroup.procs", std::to_string(::getpid())))
      path = above;
  }
  return CgroupPlace{*mount, *path};
}
}  // namespace

void LinuxProcesses::leave_inherited_group() { own_cgroup("/proc"); }

bool LinuxProcesses::create_group() {
  std::lock_guard<std::mutex> lock(group_mu_);
  if (!group_.empty()) return true;
  const auto place = own_cgroup(proc_);
  if (!place) return false;
  const std::string* mount = &place->mount;
  const std::string* path = &place->path;
  const std::string parent = *mount + (*path == "/" ? "" : *path);
  const std::string group = parent + "/tovra-" + std::to_string(::getpid());
  if (::mkdir(group.c_str(), 0755) != 0 && errno != EEXIST) return false;
  const std::string self = std::to_string(::getpid());
  if (!write_file(group + "/cgroup.procs", self)) {
    ::rmdir(group.c_str());
    return false;
  }
  // The cap needs the processor controller in the group; the parent may hand
  // it down only where it is delegated to us and holds no process of its own
  // (or is the root), which moving ourselves out may just have made true.
  write_file(parent + "/cgroup.subtree_control", "+cpu");
  struct stat st {};
  if (::stat((group + "/cpu.max").c_str(), &st) != 0) {
    write_file(parent + "/cgroup.procs", self);
    ::rmdir(group.c_str());
    return false;
  }
  group_ = group;
  parent_ = parent;
  return true;
}

void LinuxProcesses::set_processor_cap(std::optional<std::uint64_t> quota_us, std::uint64_t period_us) {
  std::lock_guard<std::mutex> lock(group_mu_);
  if (group_.empty()) return;
  const std::string text = (quota_us ? std::to_string(*quota_us) : std::string("max")) + " " +
                           std::to_string(period_us);
  write_file(group_ + "/cpu.max", text);  // a refused cap leaves the previous one
}

bool LinuxProcesses::set_group_weight(bool low) {
  std::lock_guard<std::mutex> lock(group_mu_);
  if (group_.empty()) return false;
  return write_file(group_ + "/cpu.weight", std::to_string(low ? kLowWeight : 100));
}

bool LinuxProcesses::set_low_priority(std::uint32_t pid, bool low) {
  // Nice is per thread on Linux. Going back to 0 needs RLIMIT_NICE or
  // CAP_SYS_NICE; without them the threads stay low until the browser restarts.
  const int want = low ? kLowNice : 0;
  bool all = true;
  for (std::uint32_t tid : list_pids(pid_path(pid, "task"))) {
    const id_t id = static_cast<id_t>(tid);
    if (::setpriority(PRIO_PROCESS, id, want) == 0) continue;
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, id);
    // A thread that ended meanwhile is no failure.
    if (!(errno == ESRCH || (errno == 0 && now == want))) all = false;
  }
  return all;
}

void LinuxProcesses::leave_group(std::uint32_t pid) {
  std::lock_guard<std::mutex> lock(group_mu_);
  if (group_.empty()) return;
  write_file(parent_ + "/cgroup.procs", std::to_string(pid));
}

}  // namespace tovra::linux_platform
