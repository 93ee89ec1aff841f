#include "platform/text/second_text.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(SecondTextTest, WritesASecondOnceAndAnotherSecondAnew) {
  SecondText text;
  int written = 0;
  auto format = [&](int64_t second) {
    ++written;
    return "second " + std::to_string(second);
  };
  EXPECT_EQ(text.Of(0, format), "second 0");  // the first second counts, zero too
  EXPECT_EQ(text.Of(0, format), "second 0");
  EXPECT_EQ(text.Of(7, format), "second 7");
  EXPECT_EQ(text.Of(0, format), "second 0");  // back to an earlier second
  EXPECT_EQ(written, 3);
}

}  // namespace
}  // namespace platform
