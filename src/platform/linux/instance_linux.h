#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "api/startup.h"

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

// Waits for process `pid` to end, at most `timeout_ms`. Returns at once when
// the process does not exist or cannot be watched.
void wait_for_process(std::uint32_t pid, int timeout_ms);

}  // namespace tovra::linux_platform
