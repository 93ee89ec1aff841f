#include "models/time_text.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/text/scan.h"

namespace models {
namespace {

using platform::Error;
using platform::Result;
using platform::TimePoint;

constexpr int64_t kSecondsPerDay = 86400;
// The years that four digits hold: from 0000-01-01 up to 10000-01-01 UTC.
constexpr int64_t kYear0Seconds = -62'167'219'200;
constexpr int64_t kYear10000Seconds = 253'402'300'800;
constexpr std::string_view kUtcSuffix = "+00:00";

// The number that text[at, at + count) spells in decimal digits; none when
// any of them is no digit. The text is long enough.
std::optional<int> DigitsAt(std::string_view text, size_t at, size_t count) {
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// "YYYY-MM-DD HH:MM:SS", then an optional fraction of one to nine digits, then
// "+00:00" or nothing. Every stored time is read here, so it reads the fixed
// layout by position.
std::optional<TimePoint> Parse(std::string_view text) {
  constexpr std::string_view kLayout = "0000-00-00 00:00:00";
  if (text.size() < kLayout.size()) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const std::optional<int> year = DigitsAt(text, 0, 4), month = DigitsAt(text, 5, 2),
                           day = DigitsAt(text, 8, 2), hour = DigitsAt(text, 11, 2),
                           minute = DigitsAt(text, 14, 2), second = DigitsAt(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  text.remove_prefix(kLayout.size());

  int nanos = 0;
  if (text.starts_with('.')) {
    const size_t digits = platform::CountLeadingDigits(text.substr(1));
    if (digits == 0 || digits > 9) return std::nullopt;
    nanos = *DigitsAt(text, 1, digits);
    for (size_t i = digits; i < 9; ++i) nanos *= 10;
    text.remove_prefix(1 + digits);
  }
  if (text != kUtcSuffix && !text.empty()) return std::nullopt;

  std::chrono::year_month_day date{std::chrono::year(*year),
                                   std::chrono::month(static_cast<unsigned>(*month)),
                                   std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  return TimePoint{days * kSecondsPerDay + *hour * 3600 + *minute * 60 + *second, nanos};
}

// Writes the `count` lowest decimal digits of `value`, which is not negative,
// over text[at, at + count).
void PutDigits(std::string& text, size_t at, size_t count, int64_t value) {
  for (size_t i = at + count; i > at; value /= 10) text[--i] = static_cast<char>('0' + value % 10);
}

}  // namespace

Result<std::string> TimeText(TimePoint t) {
  if (t.seconds < kYear0Seconds || t.seconds >= kYear10000Seconds) {
    return platform::Fail(Error::Other(fmt::format(
        "time out of range: {} s since 1970 lies outside the years 0000 to 9999", t.seconds)));
  }
  int64_t days = t.seconds / kSecondsPerDay;
  int64_t second_of_day = t.seconds % kSecondsPerDay;
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    --days;
  }
  std::chrono::year_month_day date{
      std::chrono::sys_days(std::chrono::days(static_cast<std::chrono::days::rep>(days)))};
  // Written digit by digit: every stored time goes through here.
  std::string text = "0000-00-00 00:00:00";
  PutDigits(text, 0, 4, static_cast<int>(date.year()));
  PutDigits(text, 5, 2, static_cast<unsigned>(date.month()));
  PutDigits(text, 8, 2, static_cast<unsigned>(date.day()));
  PutDigits(text, 11, 2, second_of_day / 3600);
  PutDigits(text, 14, 2, second_of_day / 60 % 60);
  PutDigits(text, 17, 2, second_of_day % 60);
  if (int micros = t.nanos / 1000; micros != 0) {
    std::string fraction = ".000000";
    PutDigits(fraction, 1, 6, micros);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += fraction;
  }
  text += kUtcSuffix;
  return text;
}

Result<TimePoint> ParseTimeText(std::string_view text) {
  std::optional<TimePoint> t = Parse(text);
  if (!t) return platform::Fail(Error::Other(fmt::format("invalid time text: {}", text)));
  return *t;
}

platform::Result<std::string> UtcTimeText(platform::TimePoint t) {
  // The stored form differs only in its separator and its zone.
  std::string text = TRY(TimeText(t));
  constexpr std::string_view kStoredZone = "+00:00";
  text[10] = 'T';
  text.replace(text.size() - kStoredZone.size(), kStoredZone.size(), "Z");
  return text;
}

}  // namespace models
