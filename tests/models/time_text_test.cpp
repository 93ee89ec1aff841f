/*
 * Checks the text form of times in both directions: TimeText writes an instant as UTC text, and
 * ParseTimeText reads that text back. Writing is limited to four-digit years and cuts the fraction
 * to microseconds, while reading takes a few more forms than are written and refuses the rest.
 */
#include "models/time_text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace models {
namespace {

using platform::TimePoint;
using namespace std::chrono;

// The instant of a wall-clock time at a zone offset.
TimePoint At(year_month_day date, seconds time_of_day, int64_t nanos = 0,
             minutes offset = minutes(0)) {
  // Subtracting the offset turns local time into UTC: 01:00 on January 1, 2024 at two hours ahead
  // is 23:00 on December 31, 2023.
  auto local = sys_days(date) + time_of_day - offset;
  return TimePoint::FromUnix(local.time_since_epoch().count(), nanos);
}

constexpr auto kDay = year(2024) / June / 3;
constexpr auto kTime = hours(21) + minutes(54) + seconds(45);

TEST(TimeTextTest, WritesUtcCuttingTheFractionToMicroseconds) {
  // The fraction is cut, never rounded, and loses its trailing zeros: 120'000'000 becomes .12, and
  // 999 nanoseconds leave no fraction at all. Before 1970 the nanoseconds still count forward, so
  // second -1 plus half a second is 23:59:59.5.
  const struct {
    TimePoint t;
    std::string text;
  } cases[] = {
      {At(kDay, kTime), "2024-06-03 21:54:45+00:00"},
      {At(kDay, kTime, 120'000'000), "2024-06-03 21:54:45.12+00:00"},
      {At(kDay, kTime, 123'456'789), "2024-06-03 21:54:45.123456+00:00"},
      {At(kDay, kTime, 999), "2024-06-03 21:54:45+00:00"},
      {At(kDay, kTime, 1'000), "2024-06-03 21:54:45.000001+00:00"},
      {At(kDay, hours(23) + minutes(54) + seconds(45), 0, hours(2)), "2024-06-03 21:54:45+00:00"},
      {At(year(2024) / January / 1, hours(1), 0, hours(2)), "2023-12-31 23:00:00+00:00"},
      {At(year(2024) / February / 29, hours(23) + minutes(59) + seconds(59), 999'999'999),
       "2024-02-29 23:59:59.999999+00:00"},
      {TimePoint{}, "0001-01-01 00:00:00+00:00"},
      {TimePoint::FromUnix(0), "1970-01-01 00:00:00+00:00"},
      {TimePoint::FromUnix(-1, 500'000'000), "1969-12-31 23:59:59.5+00:00"},
      {At(year(9999) / December / 31, hours(23) + minutes(59) + seconds(59)),
       "9999-12-31 23:59:59+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeText(c.t), c.text);
    auto back = ParseTimeText(c.text);
    ASSERT_TRUE(back.has_value()) << c.text;
    // Rounds the expected time down to what the text can hold: 123'456'789 nanoseconds become
    // 123'456'000.
    EXPECT_EQ(*back, TimePoint::FromUnix(c.t.seconds, c.t.nanos / 1000 * 1000)) << c.text;
  }
}

TEST(TimeTextTest, RefusesYearsThatFourDigitsCannotHold) {
  EXPECT_EQ(TimeText(At(year(0) / January / 1, seconds(0))), "0000-01-01 00:00:00+00:00");
  // Rounding up the last fraction would carry this time into year 10000, which has no text.
  EXPECT_EQ(
      TimeText(At(year(9999) / December / 31, hours(23) + minutes(59) + seconds(59), 999'999'999)),
      "9999-12-31 23:59:59.999999+00:00");
  // The first two lie one second outside the allowed range on either side. The extremes of int64_t
  // must end in the same error and not overflow in the date calculation.
  for (TimePoint t : {At(year(10000) / January / 1, seconds(0)),
                      At(year(-1) / December / 31, hours(23) + minutes(59) + seconds(59)),
                      TimePoint{INT64_MAX, 0}, TimePoint{INT64_MIN, 0}}) {
    auto text = TimeText(t);
    ASSERT_FALSE(text.has_value()) << t.seconds;
    EXPECT_EQ(text.error().message(),
              fmt::format("time out of range: {} s since 1970 lies outside the years 0000 to 9999",
                          t.seconds));
  }
}

TEST(TimeTextTest, ReadsTheCurrentTimestampFormAsUtc) {
  // A text without a zone is what SQLite's current_timestamp produces, and it is in UTC.
  EXPECT_EQ(ParseTimeText("2024-06-03 21:54:45"), At(kDay, kTime));
  // Up to nine fraction digits are read, though at most six are written.
  EXPECT_EQ(ParseTimeText("2024-06-03 21:54:45.123456789+00:00"), At(kDay, kTime, 123'456'789));
}

TEST(TimeTextTest, RejectsOtherTexts) {
  // Each text misses an accepted form by one detail, such as a zone other than +00:00, a point
  // without digits, a tenth fraction digit, a day the calendar lacks or a trailing space.
  for (std::string text :
       {"", "2024-06-03", "2024-06-03T21:54:45+00:00", "2024-06-03 21:54:45Z",
        "2024-06-03 21:54:45+02:00", "2024-06-03 21:54:45.+00:00",
        "2024-06-03 21:54:45.1234567890+00:00", "2024-02-30 21:54:45", "2024-13-03 21:54:45",
        "2024-06-03 24:00:00", "2024-06-03 21:60:45", "2024-06-03 21:54:60", "24-06-03 21:54:45",
        "2024-06-03 21:54:45 ", "now"}) {
    auto t = ParseTimeText(text);
    ASSERT_FALSE(t.has_value()) << text;
    EXPECT_EQ(t.error().message(), "invalid time text: " + text);
  }
}

}  // namespace
}  // namespace models
