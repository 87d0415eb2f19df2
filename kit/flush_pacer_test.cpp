/*
 * Replays lists of timed events through a FlushPacer and compares the times at which changes were
 * shown. shown_at plays the part of the screen backend: it calls flushed after each change the
 * pacer lets through and at each key read. The times are computed, so no test sleeps.
 */
#include "kit/flush_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kit::FlushPacer;
using std::chrono::milliseconds;

enum class Kind { drawn, cleared, key_read };

struct Event {
  int at_ms;
  Kind kind = Kind::drawn;
};

// The times (ms) of the changes shown at once; a key read shows the screen as well.
std::vector<int> shown_at(const std::vector<Event>& events) {
  FlushPacer pacer;
  // Well past the pacer's zero time points, so the first change counts as coming after a quiet
  // period.
  const auto start = FlushPacer::Clock::time_point{} + std::chrono::hours(1);
  std::vector<int> shown;
  for (const Event& event : events) {
    const auto now = start + milliseconds(event.at_ms);
    if (event.kind == Kind::key_read) {
      pacer.flushed(now);
    } else if (pacer.changed(now, event.kind == Kind::cleared)) {
      pacer.flushed(now);
      shown.push_back(event.at_ms);
    }
  }
  return shown;
}

std::vector<Event> every_ms(int from, int to) {
  std::vector<Event> events;
  for (int t = from; t < to; ++t) {
    events.push_back({t});
  }
  return events;
}

TEST(FlushPacer, ABurstShowsAtOnceThenAtMostOnceAPeriod) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<int> shown;
  };
  // The gap from 9 to 100 ms is longer than kPeriod and so resets the burst count.
  std::vector<Event> two_bursts = every_ms(0, 10);
  for (const Event& e : every_ms(100, 110)) {
    two_bursts.push_back(e);
  }
  std::vector<Event> after_key = every_ms(0, 100);
  // Index 30 puts the key read just before the change at 30 ms. It restarts the period, so the
  // next change shown is at 80, not 53.
  after_key.insert(after_key.begin() + 30, Event{30, Kind::key_read});
  std::vector<Event> progress; // a box cleared and given its next text, every millisecond
  for (int t = 0; t < 200; ++t) {
    progress.push_back({t, Kind::cleared});
    progress.push_back({t});
  }
  // In the long run the burst ends with the flush at 3 ms, and 3 + 50 gives 53, then 103 and 153.
  // In the progress case the clear at 51 is held back and the text drawn in the same millisecond
  // is shown.
  const std::vector<Case> cases = {
      {"a box, its shadow and its text", {{0}, {0}, {0}}, {0, 0, 0}},
      {"a long run of drawing", every_ms(0, 200), {0, 1, 2, 3, 53, 103, 153}},
      {"a quiet period starts a new burst", two_bursts, {0, 1, 2, 3, 100, 101, 102, 103}},
      {"a key read shows the screen too", after_key, {0, 1, 2, 3, 80}},
      {"a cleared box is shown with its next text", progress, {0, 0, 1, 1, 51, 101, 151}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown_at(c.events), c.shown) << c.name;
  }
}

} // namespace
