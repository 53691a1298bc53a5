/*
 * Lets one process at a time own a data folder, and lets later starts reach that owner. Ownership
 * is an flock; the owner then binds a Unix socket, where a connection alone is the request to
 * raise the window, and a background thread turns each accepted request into a call of the
 * handler. A start goes round in take_start_lock: try the lock, ask the holder over the socket,
 * sleep, try again. The lock has to come before the socket, because holding it is what permits
 * removing a socket file left behind.
 */
#include "platform/linux/instance_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/files.h"

namespace tovra::linux_platform {
namespace {

bool make_addr(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The path needs room for its closing zero: with Linux's 108-byte sun_path, 107 characters is
  // the longest accepted.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Opens the lock file without following a link; -1 unless it is this
// user's own regular file. O_CLOEXEC: a child program holding a copy would
// keep the lock after we let go.
int open_lock_file(const std::string& lock_path) {
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
    ::close(fd);
    fd = -1;
  }
  return fd;
}

}  // namespace

std::string raise_socket_path(const std::string& data_dir, const std::string& key) {
  const char* r = std::getenv("XDG_RUNTIME_DIR");
  if (r && *r) return files::join(r, "Tovra-" + key + ".sock");
  return files::join(data_dir, "instance.sock");
}

std::unique_ptr<InstanceLock> InstanceLock::acquire(const std::string& lock_path, const std::string& sock_path,
                                                    bool* lock_failed) {
  *lock_failed = false;
  const int fd = open_lock_file(lock_path);
  if (fd < 0) {
    *lock_failed = true;
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, because close may change errno.
    const int err = errno;
    ::close(fd);
    // A lock held elsewhere returns nothing with lock_failed still false, which tells the caller
    // to ask the holder instead of giving up.
    if (err != EWOULDBLOCK) *lock_failed = true;
    return nullptr;
  }
  // We hold the lock, so any socket file left is stale.
  const std::string& sock = sock_path;
  ::unlink(sock.c_str());
  int lfd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  if (lfd >= 0 && make_addr(sock, addr)) {
    // Makes the socket file accessible to this user alone from the moment bind creates it. The
    // mask belongs to the whole process, so it is put back right after.
    mode_t old = ::umask(0077);
    bool ok = ::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::listen(lfd, 4) == 0;
    ::umask(old);
    if (!ok) {
      ::close(lfd);
      lfd = -1;
    }
  } else if (lfd >= 0) {
    ::close(lfd);
    lfd = -1;
  }
  // The listening socket may be -1 here: the lock still counts, and only raise requests go
  // unheard.
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd, lfd, sock));
}

InstanceLock::InstanceLock(int lock_fd, int listen_fd, std::string sock_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), sock_path_(std::move(sock_path)) {
  if (listen_fd_ >= 0 && ::pipe2(wake_fd_, O_CLOEXEC) == 0) {
    thread_ = std::thread([this] { serve(); });
  }
}

InstanceLock::~InstanceLock() {
  if (thread_.joinable()) {
    // serve() polls without a time limit, so join would not return without this byte.
    char c = 'q';
    (void)!::write(wake_fd_[1], &c, 1);
    thread_.join();
  }
  for (int fd : wake_fd_)
    if (fd >= 0) ::close(fd);
  // The socket file is removed while the lock is still held; afterwards the path could already
  // belong to the next owner.
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(sock_path_.c_str());
  }
  ::close(lock_fd_);
}

void InstanceLock::set_raise_handler(std::function<void()> on_raise) {
  std::lock_guard lock(mu_);
  on_raise_ = std::move(on_raise);
}

void InstanceLock::serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Tested before the listening socket, so shutting down wins over a waiting connection.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    ucred cred{};
    socklen_t len = sizeof cred;
    bool same_user = ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
                     cred.uid == ::getuid();
    ::close(c);
    if (!same_user) continue;
    std::function<void()> handler;
    {
      std::lock_guard lock(mu_);
      // Copied under the mutex and called outside it, so a handler may itself call
      // set_raise_handler without a deadlock.
      handler = on_raise_;
    }
    if (handler) handler();
  }
}

bool ask_to_raise(const std::string& sock_path) {
  sockaddr_un addr{};
  if (!make_addr(sock_path, addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Connecting succeeds once the kernel has queued the connection, so true means that someone
  // listens, not that the handler has run.
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

Result<std::unique_ptr<FolderLock>> FolderLock::take(const std::string& lock_path,
                                                     std::chrono::milliseconds wait) {
  const int fd = open_lock_file(lock_path);
  if (fd < 0) return Status::io_error("cannot use " + lock_path + " as this user's lock file");
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::unique_ptr<FolderLock>(new FolderLock(fd));
    const int err = errno;
    if (err != EWOULDBLOCK && err != EINTR) {
      ::close(fd);
      return Status::io_error("cannot lock " + lock_path + ": " + std::strerror(err));
    }
    if (std::chrono::steady_clock::now() >= until) {
      ::close(fd);
      return Status::unavailable(lock_path + " stayed locked by another process");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

FolderLock::~FolderLock() { ::close(fd_); }

StartLockSteps real_start_lock_steps(const std::string& lock_path, const std::string& sock_path) {
  StartLockSteps s;
  s.try_lock = [lock_path, sock_path](bool* failed) -> std::unique_ptr<InstanceGuard> {
    return InstanceLock::acquire(lock_path, sock_path, failed);
  };
  s.ask_to_raise = [sock_path] { return ask_to_raise(sock_path); };
  s.sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
  s.now = [] { return std::chrono::steady_clock::now(); };
  return s;
}

StartLock take_start_lock(const StartLockSteps& steps, std::chrono::milliseconds wait) {
  const auto until = steps.now() + wait;
  for (;;) {
    bool failed = false;
    StartLock out;
    // Lock first, then the question, so a holder that goes away between rounds is replaced in the
    // next one. With kStartLockWait and kStartLockPoll, 45,000 ms in steps of 100 ms, that makes
    // about 450 rounds at most.
    out.guard = steps.try_lock(&failed);
    if (out.guard) {
      out.kind = StartLock::Kind::kBrowser;
      return out;
    }
    if (failed) {
      out.kind = StartLock::Kind::kLockFailed;
      return out;
    }
    if (steps.ask_to_raise()) {
      out.kind = StartLock::Kind::kOtherBrowser;
      return out;
    }
    // Checked after the attempt, so even a wait of zero tries the lock and asks once.
    if (steps.now() >= until) return out;  // kGaveUp
    steps.sleep(kStartLockPoll);
  }
}

void wait_for_process(std::uint32_t pid, int timeout_ms) {
  if (pid == 0) return;
#ifdef SYS_pidfd_open
  // The descriptor stands for the process itself and becomes readable when it ends, so a reused
  // pid cannot prolong the wait.
  int pfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (pfd >= 0) {
    pollfd p{pfd, POLLIN, 0};
    while (::poll(&p, 1, timeout_ms) < 0 && errno == EINTR) {
    }
    ::close(pfd);
    return;
  }
  // The process is already gone. Other errors, such as a kernel without this call, go on to the
  // probing below.
  if (errno == ESRCH) return;
#endif
  // Older kernels: probe with signal 0 until it is gone or the time is up.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Any failure of kill ends the loop, including the refusal to signal another user's process.
  while (::kill(static_cast<pid_t>(pid), 0) == 0 && std::chrono::steady_clock::now() < end)
    ::usleep(20'000);
}

}  // namespace tovra::linux_platform
