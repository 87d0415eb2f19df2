/*
 * Keeps one process-wide pointer to the clock in use, where null selects a system clock that is
 * created on first use.
 */
#include "platform/system_clock.h"

#include <cerrno>
#include <time.h>

namespace platform {
namespace {

Clock*& clock_slot() {
  static Clock* clock = nullptr;
  return clock;
}

SystemClock& the_system_clock() {
  static SystemClock clock;
  return clock;
}

} // namespace

std::time_t SystemClock::now() const {
  return std::time(nullptr);
}

void SystemClock::sleep_ms(int milliseconds) {
  if (milliseconds <= 0) {
    return;
  }
  // 1500 ms becomes 1 s and 500000000 ns.
  timespec wait{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000};
  // After a signal, wait holds the time still left, so the loop sleeps only the rest.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

Clock& active_clock() {
  Clock* clock = clock_slot();
  return clock != nullptr ? *clock : the_system_clock();
}

Clock* set_active_clock(Clock* clock) {
  Clock* previous = clock_slot();
  clock_slot() = clock;
  return previous;
}

std::tm local_time(std::time_t when) {
  std::tm broken{};
  localtime_r(&when, &broken);
  return broken;
}

} // namespace platform
