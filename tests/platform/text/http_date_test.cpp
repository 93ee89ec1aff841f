#include "platform/text/http_date.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

const TimePoint kExample = TimePoint::FromUnix(784111777);  // 1994-11-06 08:49:37 UTC

TEST(HttpDateTest, FormatsInGmtWithWholeSeconds) {
  EXPECT_EQ(FormatHttpDate(kExample), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(FormatHttpDate(TimePoint::FromUnix(784111777, 999'999'999)),
            "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(FormatHttpDate(TimePoint::FromUnix(0)), "Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST(HttpDateTest, ReadsTheThreeFormsAndRejectsOthers) {
  struct Case {
    std::string_view text;
    std::optional<TimePoint> want;
  };
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", kExample},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kExample},
      {"Sun Nov  6 08:49:37 1994", kExample},
      {"Sun Nov 16 08:49:37 1994", TimePoint::FromUnix(784111777 + 10 * 86400)},
      {"", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
      {"Sun Nov 6 08:49:37 1994", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseHttpDate(c.text), c.want) << c.text;
  }
}

}  // namespace
}  // namespace platform
