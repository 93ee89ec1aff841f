#include "platform/ticker.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using std::chrono::seconds;

TEST(TickerTest, TicksOnAFixedGridAndHoldsAtMostOneTick) {
  const Ticker::Clock::time_point t0{};
  struct Step {
    seconds handling_ends_at;  // relative to the start
    seconds want_next;
  };
  // Interval 10 s; each step handles the pending tick and ends at the given time.
  const Step steps[] = {
      {seconds(11), seconds(20)},  // a short scan: the next grid point
      {seconds(30), seconds(30)},  // ends exactly on the next grid point: that tick is held
      {seconds(47), seconds(40)},  // 40 fell due: held, due at once
      {seconds(75), seconds(70)},  // 50, 60 and 70 fell due: only one tick is held
      {seconds(71), seconds(80)},  // the held tick handled quickly: back on the grid
  };
  Ticker ticker(t0, seconds(10));
  EXPECT_EQ(ticker.next(), t0 + seconds(10));
  for (const auto& step : steps) {
    ticker.Advance(t0 + step.handling_ends_at);
    EXPECT_EQ(ticker.next(), t0 + step.want_next) << step.handling_ends_at.count();
  }
}

}  // namespace
}  // namespace platform
