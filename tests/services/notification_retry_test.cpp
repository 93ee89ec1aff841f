#include "services/notification_retry.h"

#include <gtest/gtest.h>

namespace services {
namespace {

using namespace std::chrono_literals;
using platform::TimePoint;

TimePoint At(std::chrono::seconds offset) {
  return TimePoint::FromUnix(1'717'451'685 + offset.count());
}

TEST(NotificationRetryTest, WaitsDoubleUpToAnHourAndStopAfterADay) {
  const struct {
    std::chrono::seconds now;
    int64_t failures_before;
    std::optional<std::chrono::seconds> retry_after;
    std::optional<std::chrono::seconds> next;  // none: given up
  } cases[] = {
      {0s, 0, std::nullopt, 30s},
      {30s, 1, std::nullopt, 90s},
      {100s, 3, std::nullopt, 340s},
      {1000s, 7, std::nullopt, 4600s},
      {1000s, 60, std::nullopt, 4600s},  // no overflow of the doubling
      {0s, 0, 5s, 5s},                   // the receiver's word counts
      {0s, 9, 0s, 1s},                   // at least a second
      {0s, 0, 86400s, 3600s},            // at most an hour
      {23h, 3, std::nullopt, 23h + 240s},
      {24h - 10s, 0, std::nullopt, std::nullopt},
      {24h - 10s, 0, 9s, 24h - 1s},
  };
  for (const auto& c : cases) {
    const auto next = NextNotificationAttempt(At(0s), c.failures_before, At(c.now), c.retry_after);
    const std::optional<TimePoint> want =
        c.next ? std::optional<TimePoint>(At(*c.next)) : std::nullopt;
    EXPECT_EQ(next, want) << c.now.count() << "s after " << c.failures_before << " failures";
  }
}

}  // namespace
}  // namespace services
