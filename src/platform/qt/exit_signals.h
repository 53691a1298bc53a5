#pragma once
// The signals a session sends at logout or shutdown (SIGTERM, SIGHUP) and
// Ctrl+C in a terminal (SIGINT) end the browser the way closing its window
// does: the session and the local data are saved and clear-on-exit runs.
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace tovra::qt {

// Thread: construct and destroy on the GUI thread; `close` runs there.
// One at a time per process (the signal handler writes to one pipe).
class ExitSignals final : public QObject {
 public:
  // How long the exit path may take once a signal asked for it; past that
  // the process ends anyway, so a hung exit never outlasts a logout.
  static constexpr unsigned kGraceSeconds = 10;

  explicit ExitSignals(std::function<void()> close);
  ~ExitSignals() override;  // the default actions come back

 private:
  std::function<void()> close_;
  std::unique_ptr<QSocketNotifier> notifier_;
  int fds_[2] = {-1, -1};
};

}  // namespace tovra::qt
