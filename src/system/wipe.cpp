#include "system/wipe.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <poll.h>

#include <cerrno>
#include <thread>

#include "core/files.h"

namespace tovra {
namespace {

// Deletes everything inside the open folder `dir` (closed on return), by
// descriptor: a link met anywhere is removed as a file and never followed,
// and a folder swapped for a link mid-way is refused by O_NOFOLLOW.
void empty_folder(int dir, int depth) {
  DIR* d = ::fdopendir(dir);
  if (!d) {
    ::close(dir);
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    if (n != "." && n != "..") names.emplace_back(n);
  }
  for (const auto& n : names) {
    if (::unlinkat(dir, n.c_str(), 0) == 0) continue;
    if (errno != EISDIR && errno != EPERM) continue;
    if (depth > 256) continue;  // absurd nesting stays; the pass reports the top entry as left
    int sub = ::openat(dir, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    empty_folder(sub, depth + 1);
    ::unlinkat(dir, n.c_str(), AT_REMOVEDIR);
  }
  ::closedir(d);  // closes `dir`
}

bool remove_entry(int profile, const std::string& name) {
  struct stat st{};
  if (::fstatat(profile, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    int sub = ::openat(profile, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) empty_folder(sub, 0);
    ::unlinkat(profile, name.c_str(), AT_REMOVEDIR);
  } else {
    ::unlinkat(profile, name.c_str(), 0);
  }
  return ::fstatat(profile, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

bool safe_entry(const std::string& e) {
  if (e.empty() || e[0] == '/') return false;
  std::size_t start = 0;
  while (start <= e.size()) {
    std::size_t end = e.find('/', start);
    if (end == std::string::npos) end = e.size();
    std::string_view part(e.data() + start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

Command wipe_command(const std::string& exe, const std::string& data_dir, std::uint32_t pid) {
  return Command{exe, {"--wipe", data_dir, std::to_string(pid)}, {}};
}

std::vector<std::string> wipe_pass(const std::string& profile, const std::vector<std::string>& entries) {
  std::vector<std::string> left;
  // The profile folder itself must be a real folder: a link there would take
  // the wipe somewhere else.
  int dir = ::open(profile.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) {
    if (errno != ENOENT) left = entries;
    return left;
  }
  for (const auto& e : entries) {
    if (!safe_entry(e)) continue;  // never reaches outside the profile
    if (!remove_entry(dir, e)) left.push_back(e);
  }
  ::close(dir);
  return left;
}

std::vector<std::string> engine_wipe_entries() {
  return {std::begin(kWipeEntries), std::end(kWipeEntries)};
}

WipeHooks real_wipe_hooks(const FolderLocker& locker, const std::string& data_dir) {
  WipeHooks c;
  if (locker) c.lock = [locker, data_dir](std::chrono::milliseconds wait) { return locker(data_dir, wait); };
  c.pass = wipe_pass;
  c.sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
  c.wait_for_exit = [](std::uint32_t pid, std::chrono::milliseconds timeout) {
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return;
    // A pidfd turns readable when the process ends; without one, poll.
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      while (::poll(&p, 1, static_cast<int>(timeout.count())) < 0 && errno == EINTR) {
      }
      ::close(fd);
      return;
    }
    if (errno == ESRCH) return;
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  };
  return c;
}

Status run_wipe(const std::string& profile, const std::vector<std::string>& entries,
                std::uint32_t pid, const WipeHooks& hooks) {
  if (profile.empty()) return Status::invalid_argument("wipe: no profile folder");
  // Unlocked, a browser started again at once would lose what it stores
  // while we delete: no lock, no wipe.
  if (!hooks.lock) return Status::unavailable("wipe: no way to lock the data folder");
  hooks.wait_for_exit(pid, kWipeBrowserWait);
  Result<FolderHold> hold = hooks.lock(kWipeLockWait);
  if (!hold)
    return Status::unavailable("wipe: the data folder is in use, nothing deleted: " + hold.status().message());
  hooks.sleep(kWipeSettle);
  struct stat st{};
  if (::lstat(profile.c_str(), &st) != 0) return Status::not_found("wipe: no profile at " + profile);
  if (!S_ISDIR(st.st_mode)) return Status::invalid_argument("wipe: the profile is not a folder: " + profile);

  std::vector<std::string> left;
  for (int pass = 0; pass < kWipeMaxPasses; ++pass) {
    // Every pass goes over the whole list in order: the engine may have made
    // an entry again while it ended.
    left = hooks.pass(profile, entries);
    if (left.empty()) return Status::ok();
    if (pass + 1 < kWipeMaxPasses) hooks.sleep(kWipeRetryPause);
  }
  std::string names;
  for (const auto& l : left) names += (names.empty() ? "" : ", ") + l;
  return Status::unavailable("wipe: still in use after " + std::to_string(kWipeMaxPasses) +
                             " passes: " + names);
}

}  // namespace tovra
