/*
 * Runs all work for the app one item at a time on the GUI thread. Posted events, timer expiries,
 * resizes and close requests enter one queue through push; drain hands each to the app, and
 * after() then re-arms the timer or starts the exit. The gate, shared with the proxies, holds the
 * driver pointer under a mutex.
 */
#include "platform/qt/loop_driver.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

#include "app/app.h"

namespace tovra::qt {

void QtEventProxy::post(AppEvent event) {
  // The lock is held until the call is queued, so close_gate in the destructor cannot slip in
  // between the null check and the use of the driver.
  std::lock_guard<std::mutex> lock(gate_->mu);
  LoopDriver* driver = gate_->driver;
  if (!driver) return;
  // Queued calls to one object run in the order they were posted.
  QMetaObject::invokeMethod(
      driver, [driver, e = std::move(event)]() mutable { driver->deliver(std::move(e)); },
      Qt::QueuedConnection);
}

LoopDriver::LoopDriver(App& app, const Clock& clock, QtEventProxy& proxy)
    : app_(app), clock_(clock), gate_(proxy.gate_) {
  {
    std::lock_guard<std::mutex> lock(gate_->mu);
    gate_->driver = this;
  }
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { push(Work::kDeadline); });
}

LoopDriver::~LoopDriver() { close_gate(); }

void LoopDriver::close_gate() {
  std::lock_guard<std::mutex> lock(gate_->mu);
  gate_->driver = nullptr;
}

void LoopDriver::deliver(AppEvent e) { push(Work::kEvent, std::move(e)); }
void LoopDriver::resized() { push(Work::kResize); }
void LoopDriver::close_requested() { push(Work::kClose); }

void LoopDriver::started() { after(); }

void LoopDriver::push(Work w, std::optional<AppEvent> e) {
  if (quitting_) return;
  work_.emplace_back(w, std::move(e));
  // When a handler is already running, even inside a nested event loop, the item only waits; the
  // outer drain picks it up.
  if (!draining_) drain();
}

void LoopDriver::drain() {
  draining_ = true;
  while (!work_.empty() && !quitting_) {
    auto [w, e] = std::move(work_.front());
    // Removed before the handler runs, because the handler may append to the queue and after() may
    // clear it.
    work_.pop_front();
    switch (w) {
      case Work::kEvent: app_.handle(*e); break;
      case Work::kDeadline: app_.on_deadline(); break;
      case Work::kResize: app_.on_resized(); break;
      case Work::kClose: app_.on_close_requested(); break;
    }
    after();
  }
  draining_ = false;
}

void LoopDriver::after() {
  if (quitting_) return;
  if (app_.exit_requested()) {
    quitting_ = true;
    timer_.stop();
    work_.clear();
    close_gate();
    // Queued, so an exit asked for before the loop runs still ends it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [code = app_.exit_code()] { QCoreApplication::exit(code); },
        Qt::QueuedConnection);
    return;
  }
  const auto deadline = app_.next_deadline_ms();
  if (!deadline) {
    timer_.stop();
    return;
  }
  // A deadline already past gives 0 and fires on the next pass of the loop. The one-day cap keeps
  // the value within int: 30 days would be 2,592,000,000 ms. A later deadline just wakes the app
  // early, and after() arms the timer again.
  const std::int64_t wait = std::max<std::int64_t>(0, *deadline - clock_.now_ms());
  timer_.start(static_cast<int>(std::min<std::int64_t>(wait, 24LL * 3600 * 1000)));
}

}  // namespace tovra::qt
