#include "views/relative_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace views {
namespace {

using platform::TimePoint;

constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

const TimePoint kNow = TimePoint::FromUnix(1'717'451'685, 250'000'000);

// The time point `nanos` before kNow (after it when negative).
TimePoint Before(int64_t nanos) {
  return TimePoint::FromUnix(kNow.seconds - nanos / kSecond, kNow.nanos - nanos % kSecond);
}

struct Case {
  int64_t difference;  // nanoseconds, now - t
  std::string phrase;  // the text without "ago" or "in"
};

// Each row's bound, a little more (rounded and not), the counts at both ends.
const Case kCases[] = {
    {kSecond, "a few seconds"},
    {44 * kSecond + 4 * kSecond / 10, "a few seconds"},
    {44 * kSecond + 499'999'999, "a few seconds"},
    {44 * kSecond + kSecond / 2, "a minute"},
    {45 * kSecond, "a minute"},
    {89 * kSecond, "a minute"},
    {89 * kSecond + kSecond / 2, "2 minutes"},
    {90 * kSecond, "2 minutes"},
    {2640 * kSecond, "44 minutes"},
    {2641 * kSecond, "an hour"},
    {5340 * kSecond, "an hour"},
    {5341 * kSecond, "2 hours"},
    {2 * kHour, "2 hours"},
    {75600 * kSecond, "21 hours"},
    {75601 * kSecond, "a day"},
    {126000 * kSecond, "a day"},
    {126001 * kSecond, "2 days"},
    {25 * kDay, "25 days"},
    {25 * kDay + kSecond, "a month"},
    {45 * kDay, "a month"},
    {45 * kDay + kSecond, "2 months"},
    {300 * kDay, "10 months"},
    {300 * kDay + kSecond, "a year"},
    {510 * kDay, "a year"},
    {510 * kDay + kSecond, "2 years"},
    {720 * kDay, "2 years"},
    {720 * kDay + kSecond, "3 years"},
    {std::numeric_limits<int64_t>::max(), "297 years"},
};

TEST(RelativeTimeTextTest, PastAndFutureShareTheBoundsOfEachRow) {
  for (const Case& c : kCases) {
    EXPECT_EQ(RelativeTimeText(Before(c.difference), kNow), c.phrase + " ago") << c.difference;
    EXPECT_EQ(RelativeTimeText(Before(-c.difference), kNow), "in " + c.phrase) << c.difference;
  }
}

TEST(RelativeTimeTextTest, RoundsTheDifferenceNearZero) {
  EXPECT_EQ(RelativeTimeText(kNow, kNow), "a few seconds ago");
  EXPECT_EQ(RelativeTimeText(Before(-499'999'999), kNow), "a few seconds ago");
  EXPECT_EQ(RelativeTimeText(Before(-kSecond / 2), kNow), "in a few seconds");
  EXPECT_EQ(RelativeTimeText(Before(-30 * kSecond), kNow), "in a few seconds");
}

TEST(RelativeTimeTextTest, ClampsDifferencesBeyondTheRangeOfNanoseconds) {
  EXPECT_EQ(RelativeTimeText(TimePoint{}, kNow), "297 years ago");
  EXPECT_EQ(RelativeTimeText(TimePoint::FromUnix(kNow.seconds + 400LL * 366 * 86400), kNow),
            "in 297 years");
}

TEST(RelativeTimeTextTest, ReadsTheClock) {
  EXPECT_EQ(RelativeTimeText(TimePoint::FromUnix(TimePoint::Now().seconds - 30)),
            "a few seconds ago");
  EXPECT_EQ(RelativeTimeText(TimePoint{}), "297 years ago");
}

}  // namespace
}  // namespace views
