#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "api/startup.h"

namespace tovra::linux_platform {

// The folder for the lock and the raise socket: $XDG_RUNTIME_DIR, else the
// temporary folder.
std::string runtime_dir();

// The single-instance lock: an exclusive flock on "Tovra-<key>.lock", held for
// the life of the process, and a per-user socket "Tovra-<key>.sock" on which a
// second instance asks for the window to be raised. Peers of another user id
// are refused.
class InstanceLock final : public InstanceGuard {
 public:
  // Nothing when another process holds the lock. `lock_failed` is set when
  // the lock file could not be opened at all; the caller then runs as the
  // first instance without a lock.
  static std::unique_ptr<InstanceLock> acquire(const std::string& dir, const std::string& key,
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
bool ask_to_raise(const std::string& dir, const std::string& key);

// Waits for process `pid` to end, at most `timeout_ms`. Returns at once when
// the process does not exist or cannot be watched.
void wait_for_process(std::uint32_t pid, int timeout_ms);

}  // namespace tovra::linux_platform
