#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/time_point.h"

namespace services {

// How long a message is tried before delivery gives up on it, counted from
// the event it reports.
inline constexpr std::chrono::hours kNotificationGiveUpAfter{24};

// The first wait after a failed send, doubled after each further failure up
// to kLongestRetryWait; a receiver's Retry-After, when it gives one, is
// waited instead (at least a second, at most kLongestRetryWait).
inline constexpr std::chrono::seconds kFirstRetryWait{30};
inline constexpr std::chrono::seconds kLongestRetryWait{3600};

// When to try again a message about an event at `happened` whose send has
// just failed for the (failures_before + 1)-th time at `now`; none when that
// would be past kNotificationGiveUpAfter, and delivery gives up.
std::optional<platform::TimePoint> NextNotificationAttempt(
    platform::TimePoint happened, int64_t failures_before, platform::TimePoint now,
    std::optional<std::chrono::seconds> retry_after);

}  // namespace services
