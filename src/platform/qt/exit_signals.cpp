#include "platform/qt/exit_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <csignal>

#include "core/trace.h"

namespace tovra::qt {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_write_fd{-1};
std::atomic<int> g_received{0};

// Async-signal-safe only: a byte into the pipe, and on a second signal (the
// exit itself hangs, or the user insists) the end at once.
void on_signal(int sig) {
  if (g_received.fetch_add(1) > 0) ::_exit(128 + sig);
  ::alarm(ExitSignals::kGraceSeconds);  // SIGALRM's default action ends us
  const int fd = g_write_fd.load();
  const char b = static_cast<char>(sig);
  if (fd >= 0 && ::write(fd, &b, 1) < 0) {
    // A full pipe already holds a wake-up; nothing else is safe to do here.
  }
}

}  // namespace

ExitSignals::ExitSignals(std::function<void()> close) : close_(std::move(close)) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) {
    trace("exit signals: no socket pair; signals end the browser at once");
    return;
  }
  g_write_fd.store(fds_[0]);
  notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char buf[16];
    while (::read(fds_[1], buf, sizeof buf) > 0) {
    }
    trace("exit signal: closing");
    if (close_) close_();
  });
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
}

ExitSignals::~ExitSignals() {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
  g_write_fd.store(-1);
  notifier_.reset();
  for (int fd : fds_)
    if (fd >= 0) ::close(fd);
}

}  // namespace tovra::qt
