#pragma once
#include <chrono>
#include <cstdint>

namespace tovra {

// Monotonic milliseconds for deadlines, wall-clock seconds for stored times.
// Everything that waits or stamps takes a Clock so tests can move time by hand.
class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a monotonic scale with an arbitrary origin.
  virtual std::int64_t now_ms() const = 0;
  // Whole seconds since 1970-01-01 UTC.
  virtual std::int64_t unix_seconds() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t now_ms() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  std::int64_t unix_seconds() const override {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  }
};

// A clock that only moves when told to.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::int64_t ms = 1'000'000, std::int64_t unix = 1'700'000'000)
      : ms_(ms), unix_(unix) {}
  std::int64_t now_ms() const override { return ms_; }
  std::int64_t unix_seconds() const override { return unix_ + (ms_ - start_ms_) / 1000; }
  void advance_ms(std::int64_t d) { ms_ += d; }
  void set_unix(std::int64_t s) { unix_ = s; start_ms_ = ms_; }

 private:
  std::int64_t ms_;
  std::int64_t unix_;
  std::int64_t start_ms_ = ms_;
};

}  // namespace tovra
