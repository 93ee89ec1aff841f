#pragma once

#include <chrono>

namespace platform {

// The tick times of a periodic ticker on a fixed grid: start + k * interval for
// k = 1, 2, ... A tick that falls due while the owner is busy is held, but only
// one: further ticks that fall due in the same busy stretch are dropped.
class Ticker {
 public:
  using Clock = std::chrono::steady_clock;

  Ticker(Clock::time_point start, Clock::duration interval)
      : start_(start), interval_(interval), next_(start + interval) {}

  // When the next tick fires: a time in the past when one is held.
  Clock::time_point next() const { return next_; }

  // Moves past the tick just handled, whose handling ended at `now`. The next
  // tick is the following grid point, or, when grid points fell due while the
  // tick was handled, the latest of them (the one held tick, due at once).
  void Advance(Clock::time_point now) {
    next_ += interval_;
    if (next_ <= now) next_ = start_ + ((now - start_) / interval_) * interval_;
  }

 private:
  Clock::time_point start_;
  Clock::duration interval_;
  Clock::time_point next_;
};

}  // namespace platform
