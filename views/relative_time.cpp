#include "views/relative_time.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

namespace views {
namespace {

// Durations in nanoseconds.
constexpr int64_t kSecond = 1'000'000'000;
constexpr uint64_t kMinute = 60 * kSecond;
constexpr uint64_t kHour = 60 * kMinute;
constexpr uint64_t kDay = 24 * kHour;

// One range of differences. `phrase` is the whole text when `unit` is 0, else
// the plural noun put after the count ⌈difference / unit⌉.
struct Row {
  uint64_t bound;  // inclusive
  std::string_view phrase;
  uint64_t unit;
};

constexpr Row kRows[] = {
    {44 * kSecond, "a few seconds", 0},
    {89 * kSecond, "a minute", 0},
    {44 * kMinute, "minutes", kMinute},
    {89 * kMinute, "an hour", 0},
    {21 * kHour, "hours", kHour},
    {35 * kHour, "a day", 0},
    {25 * kDay, "days", kDay},
    {45 * kDay, "a month", 0},
    {300 * kDay, "months", 30 * kDay},
    {510 * kDay, "a year", 0},
    {std::numeric_limits<uint64_t>::max(), "years", 360 * kDay},
};

// Rounds to the nearest whole second, an exact half away from zero, clamping
// at the limits of int64_t.
int64_t RoundToSecond(int64_t nanos) {
  __int128 seconds = nanos / kSecond;
  int64_t rest = nanos % kSecond;
  if (rest >= kSecond / 2) ++seconds;
  if (rest <= -kSecond / 2) --seconds;
  __int128 rounded = seconds * kSecond;
  if (rounded > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (rounded < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

}  // namespace

RelativeTime::RelativeTime(platform::TimePoint t) : RelativeTime(t, platform::TimePoint::Now()) {}

RelativeTime::RelativeTime(platform::TimePoint t, platform::TimePoint now) {
  const int64_t difference = RoundToSecond(now.NanosSince(t));
  const uint64_t magnitude =
      difference >= 0 ? static_cast<uint64_t>(difference) : -static_cast<uint64_t>(difference);
  if (difference < 0) Append("in ");
  const Row* row = kRows;
  while (magnitude > row->bound) ++row;  // the last row's bound holds every value
  if (row->unit != 0) {
    const uint64_t count = magnitude / row->unit + (magnitude % row->unit != 0);
    char digits[20];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, count);
    Append(std::string_view(digits, static_cast<size_t>(written.ptr - digits)));
    Append(" ");
  }
  Append(row->phrase);
  if (difference >= 0) Append(" ago");
}

void RelativeTime::Append(std::string_view part) {
  part.copy(text_ + size_, part.size());
  size_ += part.size();
}

std::string RelativeTimeText(platform::TimePoint t) { return std::string(RelativeTime(t).text()); }

std::string RelativeTimeText(platform::TimePoint t, platform::TimePoint now) {
  return std::string(RelativeTime(t, now).text());
}

}  // namespace views
