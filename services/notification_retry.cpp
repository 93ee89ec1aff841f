/*
 * Works out when a failed message is sent next, or that it is not, from its arguments alone.
 */
#include "services/notification_retry.h"

#include <algorithm>

namespace services {

std::optional<platform::TimePoint> NextNotificationAttempt(
    platform::TimePoint happened, int64_t failures_before, platform::TimePoint now,
    std::optional<std::chrono::seconds> retry_after) {
  std::chrono::seconds wait = kLongestRetryWait;
  if (retry_after) {
    wait =
        std::clamp<std::chrono::seconds>(*retry_after, std::chrono::seconds(1), kLongestRetryWait);
  } else if (failures_before < 7) {  // 30 s << 7 is past the longest wait
    // Failures before of 0, 1 and 6 give 30, 60 and 1,920 seconds; from 7 on the wait is 3,600.
    // The bound also keeps the shift small.
    wait = std::min(kFirstRetryWait * (int64_t{1} << std::max<int64_t>(failures_before, 0)),
                    kLongestRetryWait);
  }
  const platform::TimePoint next =
      platform::TimePoint::FromUnix(now.seconds + wait.count(), now.nanos);
  // Tests the next attempt, not the present: with an hour to wait, a message 23.5 hours old is
  // given up now.
  if (next.NanosSince(happened) >
      std::chrono::duration_cast<std::chrono::nanoseconds>(kNotificationGiveUpAfter).count()) {
    return std::nullopt;
  }
  return next;
}

}  // namespace services
