#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tovra {

// Background threads that sleep between their posts; stop() wakes and joins
// them so none outlives the loop. Thread: start() and stop() on one thread.
class SleepingThreads {
 public:
  ~SleepingThreads() { stop(); }
  void start(std::function<void(SleepingThreads&)> body) {
    threads_.emplace_back([this, body = std::move(body)] { body(*this); });
  }
  // Called by a body: false once stopping.
  bool sleep_ms(std::int64_t ms) {
    std::unique_lock<std::mutex> lock(mu_);
    return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
  }
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_)
      if (t.joinable()) t.join();
    threads_.clear();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;  // GUARDED_BY(mu_)
  std::vector<std::thread> threads_;
};

}  // namespace tovra
