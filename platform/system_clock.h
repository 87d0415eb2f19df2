// Time: the clock port of the program.
//
// The program reads the time and waits through one active clock, the system's unless a test
// puts a fake in its place.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

class Clock {
public:
  virtual ~Clock() = default;
  // Seconds since 1 January 1970.
  [[nodiscard]] virtual std::time_t now() const = 0;
  // Waits the given milliseconds (nothing for 0 or less).
  virtual void sleep_ms(int milliseconds) = 0;
};

class SystemClock final : public Clock {
public:
  [[nodiscard]] std::time_t now() const override;
  void sleep_ms(int milliseconds) override;
};

// A clock for tests: a settable time that waiting advances.
class FakeClock final : public Clock {
public:
  explicit FakeClock(std::time_t start) : now_ms_(static_cast<std::int64_t>(start) * 1000) {}
  [[nodiscard]] std::time_t now() const override {
    return static_cast<std::time_t>(now_ms_ / 1000);
  }
  void sleep_ms(int milliseconds) override { now_ms_ += milliseconds > 0 ? milliseconds : 0; }
  void set(std::time_t when) { now_ms_ = static_cast<std::int64_t>(when) * 1000; }
  // Milliseconds since 1970, so a test sees how long the code waited.
  [[nodiscard]] std::int64_t milliseconds() const { return now_ms_; }

private:
  std::int64_t now_ms_;
};

// The clock in use (the system clock unless replaced).
Clock& active_clock();
// Replaces the clock in use (null puts the system clock back); returns the previous one.
Clock* set_active_clock(Clock* clock);

// Shorthands for the active clock.
inline std::time_t seconds_since_1970() {
  return active_clock().now();
}
inline void sleep_ms(int milliseconds) {
  active_clock().sleep_ms(milliseconds);
}

// Local broken-down time of a host time (tm_year counts from 1900, tm_mon from 0).
[[nodiscard]] std::tm local_time(std::time_t when);

} // namespace platform
