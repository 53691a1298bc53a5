#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "api/events.h"
#include "core/clock.h"

namespace tovra {

class App;

// A Qt-free event queue: the proxy of a headless loop. Background threads keep
// the shared proxy from `proxy()`; once the queue is closed (or destroyed)
// their posts are dropped.
class EventQueue final : public EventProxy {
 public:
  EventQueue();
  ~EventQueue() override;

  void post(AppEvent event) override;
  // A proxy that stays safe to use after this queue is gone.
  std::shared_ptr<EventProxy> proxy() const;

  // The next event, or nothing when `deadline_ms` (on `clock`'s scale) passed
  // first or the queue was closed. Without a deadline it waits until an event
  // arrives or the queue closes.
  std::optional<AppEvent> wait(const Clock& clock, std::optional<std::int64_t> deadline_ms);
  // Ends the queue: pending and later events are dropped.
  void close();
  bool closed() const;
  std::size_t pending() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// Runs `app` on `queue` until it asks to exit or the queue closes: every event
// in arrival order, deadlines when they come due, never polling. Then closes
// the queue; the caller runs the app's loop-destroyed step.
void run_event_loop(App& app, EventQueue& queue, const Clock& clock);

}  // namespace tovra
