#include "views/components/capture_card.h"

#include <gtest/gtest.h>

#include "tests/views/marker_literals.h"

namespace views {
namespace {

using CaptureCardTest = testing::MarkerLiteralsTest;
using platform::TimePoint;

models::Capture CaptureStarted(int64_t id, std::string name, int64_t seconds_ago) {
  models::Capture capture;
  capture.ID = id;
  capture.Name = std::move(name);
  capture.Host = "never.shown";
  capture.Port = "28960";
  capture.Start = TimePoint::FromUnix(TimePoint::Now().seconds - seconds_ago);
  return capture;
}

TEST_F(CaptureCardTest, WritesPathNameStartAndTheControlsNamingTheCapture) {
  EXPECT_EQ(Rendered(CaptureCard(CaptureStarted(12, "Friday night", 90))),
            "[card1]/captures/12[card2]Friday night[card3]2 minutes "
            "ago[card4][card5]Friday night[card6]Friday night[card7]/captures/12[card8][card9]");
}

TEST_F(CaptureCardTest, EscapesTheNameAndShowsAFutureStart) {
  EXPECT_EQ(Rendered(CaptureCard(CaptureStarted(-3, "O'Neil <A&B>", -5))),
            "[card1]/captures/-3[card2]O&#39;Neil &lt;A&amp;B&gt;[card3]in a few seconds"
            "[card4][card5]O&#39;Neil &lt;A&amp;B&gt;[card6]O&#39;Neil "
            "&lt;A&amp;B&gt;[card7]/captures/-3[card8]"
            "[card9]");
}

}  // namespace
}  // namespace views
