// When the screen backend shows the changes made between two key reads (every key read shows
// the screen first). The first few changes after the screen has been quiet for a period are
// shown at once, so that a box and its text appear together before long work; while the
// program goes on drawing, changes are shown at most once a period, never once per text,
// and never right after a clear: a box cleared for its next text would show empty.
#pragma once

#include <chrono>

namespace kit {

class FlushPacer {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kPeriod{50};
  static constexpr int kBurstFlushes = 4;

  // The screen changed at `now`, a window or the screen cleared when `cleared`: true when
  // the change is to be shown at once.
  bool changed(Clock::time_point now, bool cleared) {
    if (now - last_change_ >= kPeriod) {
      burst_flushes_ = 0;
    }
    last_change_ = now;
    if (burst_flushes_ < kBurstFlushes) {
      ++burst_flushes_;
      return true;
    }
    return !cleared && now - last_flush_ >= kPeriod;
  }

  // The screen was shown at `now`.
  void flushed(Clock::time_point now) { last_flush_ = now; }

private:
  Clock::time_point last_change_{};
  Clock::time_point last_flush_{};
  int burst_flushes_ = 0;
};

} // namespace kit
