#pragma once

#include <chrono>
#include <compare>
#include <cstdint>

namespace platform {

// An instant with nanosecond resolution over the whole range of years 1 to
// 9999 (and beyond): seconds since 1970-01-01 00:00:00 UTC plus nanoseconds.
// The default value is the zero time point, 0001-01-01 00:00:00 UTC, which
// marks a time that was never set.
struct TimePoint {
  static constexpr int64_t kZeroSeconds = -62135596800;  // 0001-01-01 00:00:00 UTC

  int64_t seconds = kZeroSeconds;
  int32_t nanos = 0;  // always in [0, 1e9)

  static TimePoint FromUnix(int64_t seconds, int64_t nanos = 0) {
    seconds += nanos / 1'000'000'000;
    nanos %= 1'000'000'000;
    if (nanos < 0) {
      nanos += 1'000'000'000;
      seconds -= 1;
    }
    return TimePoint{seconds, static_cast<int32_t>(nanos)};
  }
  static TimePoint FromSys(std::chrono::system_clock::time_point t) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    return FromUnix(0, ns);
  }
  static TimePoint Now() { return FromSys(std::chrono::system_clock::now()); }

  bool IsZero() const { return seconds == kZeroSeconds && nanos == 0; }

  // now - other in nanoseconds, clamped to the signed 64-bit range.
  int64_t NanosSince(const TimePoint& other) const {
    __int128 diff =
        static_cast<__int128>(seconds - other.seconds) * 1'000'000'000 + (nanos - other.nanos);
    if (diff > INT64_MAX) return INT64_MAX;
    if (diff < INT64_MIN) return INT64_MIN;
    return static_cast<int64_t>(diff);
  }

  friend auto operator<=>(const TimePoint&, const TimePoint&) = default;
};

}  // namespace platform
