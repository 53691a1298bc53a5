#pragma once
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "api/events.h"
#include "core/clock.h"

namespace tovra {
class App;
}

namespace tovra::qt {

class LoopDriver;

// Posts events from any thread into the GUI thread's queue, in order. Copies
// share one gate: once the loop has ended every post is dropped, so a
// background thread may keep a copy for as long as it likes.
class QtEventProxy final : public EventProxy {
 public:
  QtEventProxy() = default;
  void post(AppEvent event) override;

 private:
  friend class LoopDriver;
  struct Gate {
    std::mutex mu;
    LoopDriver* driver = nullptr;  // GUARDED_BY(mu); null once the loop ended
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

// Drives the handler from Qt's event loop: each posted event reaches
// App::handle in arrival order, and one single-shot timer is armed at the
// earliest deadline (never polling). Work that runs a nested event loop
// (a file dialog) cannot re-enter the handler: what arrives meanwhile waits
// and runs right after, still in order.
class LoopDriver final : public QObject {
 public:
  LoopDriver(App& app, const Clock& clock, QtEventProxy& proxy);
  ~LoopDriver() override;

  // Call from the GUI thread.
  void deliver(AppEvent e);
  void resized();
  void close_requested();
  // After App::start(): arm the first deadline (or quit at once when asked).
  void started();
  // Ends posting: later posts are dropped.
  void close_gate();

 private:
  enum class Work { kEvent, kDeadline, kResize, kClose };
  void push(Work w, std::optional<AppEvent> e = std::nullopt);
  void drain();
  void after();

  App& app_;
  const Clock& clock_;
  std::shared_ptr<QtEventProxy::Gate> gate_;
  QTimer timer_;
  std::deque<std::pair<Work, std::optional<AppEvent>>> work_;
  bool draining_ = false;
  bool quitting_ = false;
};

}  // namespace tovra::qt
