#include "views/home/index.h"

#include <gtest/gtest.h>

#include "tests/views/marker_literals.h"

namespace views {
namespace {

using IndexTest = testing::MarkerLiteralsTest;

models::Capture Named(int64_t id, std::string name) {
  models::Capture capture;
  capture.ID = id;
  capture.Name = std::move(name);
  capture.Start = platform::TimePoint::Now();
  return capture;
}

std::string Card(int64_t id, const std::string& name) {
  const std::string path = "/captures/" + std::to_string(id);
  return "[card1]" + path + "[card2]" + name + "[card3]a few seconds ago[card4][card5]" + name +
         "[card6]" + name + "[card7]" + path + "[card8][card9]";
}

TEST_F(IndexTest, WithoutCapturesTheBodyIsEmpty) {
  EXPECT_EQ(Rendered(Index({})), "[base1][nav1][nav2][nav6][base2][base3][base4][base5]");
}

TEST_F(IndexTest, WritesTheHeadingThenOneCardPerCaptureInListOrder) {
  EXPECT_EQ(Rendered(Index({Named(3, "third"), Named(1, "first"), Named(2, "second")})),
            "[base1][nav1][nav2][nav6][base2][home1]" + Card(3, "third") + Card(1, "first") +
                Card(2, "second") + "[base3][base4][base5]");
}

}  // namespace
}  // namespace views
