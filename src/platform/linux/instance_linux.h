#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "api/startup.h"
#include "core/status.h"

namespace tovra::linux_platform {

// Where the raise socket of a data directory lives: $XDG_RUNTIME_DIR (a
// folder of this user's own) named by the instance key, else the data
// directory itself. Never the shared temporary folder, where another user
// could take the name first.
std::string raise_socket_path(const std::string& data_dir, const std::string& key);

// The single-instance lock: an exclusive flock on a file inside the data
// directory (so only its user can create it, and every spelling of the
// folder's path reaches the same file), held for the life of the process,
// and a per-user socket on which a second instance asks for the window to be
// raised. Peers of another user id are refused.
class InstanceLock final : public InstanceGuard {
 public:
  // Nothing when another process holds the lock. `lock_failed` is set when
  // the lock file could not be opened or is not this user's own regular
  // file; the caller must then not run as the browser, since two browsers
  // on one data directory overwrite each other's files.
  static std::unique_ptr<InstanceLock> acquire(const std::string& lock_path, const std::string& sock_path,
                                               bool* lock_failed);
  ~InstanceLock() override;

  void set_raise_handler(std::function<void()> on_raise) override;

 private:
  InstanceLock(int lock_fd, int listen_fd, std::string sock_path);
  void serve();

  int lock_fd_;
  int listen_fd_;
  int wake_fd_[2] = {-1, -1};
  std::string sock_path_;
  std::mutex mu_;
  std::function<void()> on_raise_;  // GUARDED_BY(mu_)
  std::thread thread_;
};

// Asks the running instance to raise its window. False when nobody answered.
bool ask_to_raise(const std::string& sock_path);

// The data folder's lock alone, without the raise socket: what the
// clear-on-exit wipe holds while it deletes, so that no browser starts on the
// folder until the site data is gone. Released when destroyed.
class FolderLock {
 public:
  // Takes the lock at `lock_path` (made when missing), trying again until
  // `wait` has passed while another process holds it. Unavailable when it
  // stayed held; an error when it cannot be taken as this user's own
  // regular file. The descriptor is never inherited by child programs.
  static Result<std::unique_ptr<FolderLock>> take(const std::string& lock_path, std::chrono::milliseconds wait);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_;
};

// How long a start waits for a data folder whose lock is held by a process
// that does not answer on the raise socket: a clear-on-exit wipe, which
// keeps the lock while it settles and deletes. Longer than a wipe's worst case.
inline constexpr std::chrono::milliseconds kStartLockWait{45'000};
inline constexpr std::chrono::milliseconds kStartLockPoll{100};

// What a start found at its data folder.
struct StartLock {
  enum class Kind {
    kBrowser,       // `guard` holds the lock: run as the browser
    kOtherBrowser,  // a browser answered on the raise socket (and was asked to raise)
    kLockFailed,    // the lock is not this user's own file: never run unlocked
    kGaveUp,        // held by someone silent for the whole wait
  };
  Kind kind = Kind::kGaveUp;
  std::unique_ptr<InstanceGuard> guard;
};

// The steps of take_start_lock, replaceable in tests.
struct StartLockSteps {
  // One attempt: the held lock, or nothing; `*failed` set when the lock file
  // cannot be used at all.
  std::function<std::unique_ptr<InstanceGuard>(bool* failed)> try_lock;
  std::function<bool()> ask_to_raise;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<std::chrono::steady_clock::time_point()> now;
};
// InstanceLock::acquire and ask_to_raise on these paths, real sleep and clock.
StartLockSteps real_start_lock_steps(const std::string& lock_path, const std::string& sock_path);

// The single-instance decision of a start: takes the lock when it is free;
// when it is held, a holder answering on the raise socket is a running
// browser, and a silent holder is waited for (at most `wait`, polling every
// kStartLockPoll), asking again each time, since a browser starting up binds
// its socket only just after it locks.
StartLock take_start_lock(const StartLockSteps& steps, std::chrono::milliseconds wait);

// Waits for process `pid` to end, at most `timeout_ms`. Returns at once when
// the process does not exist or cannot be watched.
void wait_for_process(std::uint32_t pid, int timeout_ms);

}  // namespace tovra::linux_platform
