#include "app/event_loop.h"

#include "app/app.h"

namespace tovra {

struct EventQueue::Shared final : EventProxy {
  mutable std::mutex mu;
  std::condition_variable cv;
  std::deque<AppEvent> events;  // GUARDED_BY(mu)
  bool closed = false;          // GUARDED_BY(mu)

  void post(AppEvent event) override {
    {
      std::lock_guard lock(mu);
      if (closed) return;
      events.push_back(std::move(event));
    }
    cv.notify_one();
  }
};

EventQueue::EventQueue() : shared_(std::make_shared<Shared>()) {}
EventQueue::~EventQueue() { close(); }

void EventQueue::post(AppEvent event) { shared_->post(std::move(event)); }

std::shared_ptr<EventProxy> EventQueue::proxy() const { return shared_; }

std::optional<AppEvent> EventQueue::wait(const Clock& clock, std::optional<std::int64_t> deadline_ms) {
  std::unique_lock lock(shared_->mu);
  for (;;) {
    if (shared_->closed) return std::nullopt;
    if (!shared_->events.empty()) {
      AppEvent e = std::move(shared_->events.front());
      shared_->events.pop_front();
      return e;
    }
    if (!deadline_ms) {
      shared_->cv.wait(lock);
      continue;
    }
    const std::int64_t left = *deadline_ms - clock.now_ms();
    if (left <= 0) return std::nullopt;
    shared_->cv.wait_for(lock, std::chrono::milliseconds(left));
    if (shared_->events.empty() && !shared_->closed && clock.now_ms() >= *deadline_ms)
      return std::nullopt;
  }
}

void EventQueue::close() {
  {
    std::lock_guard lock(shared_->mu);
    shared_->closed = true;
    shared_->events.clear();
  }
  shared_->cv.notify_all();
}

bool EventQueue::closed() const {
  std::lock_guard lock(shared_->mu);
  return shared_->closed;
}

std::size_t EventQueue::pending() const {
  std::lock_guard lock(shared_->mu);
  return shared_->events.size();
}

void run_event_loop(App& app, EventQueue& queue, const Clock& clock) {
  while (!app.exit_requested() && !queue.closed()) {
    const auto deadline = app.next_deadline_ms();
    if (deadline && *deadline <= clock.now_ms()) {
      app.on_deadline();
      continue;
    }
    if (auto e = queue.wait(clock, deadline)) app.handle(*e);
  }
  queue.close();
}

}  // namespace tovra
