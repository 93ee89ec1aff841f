#include "platform/error.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

Result<int> Half(int n) {
  if (n % 2 != 0) return Fail(Error::InvalidInput("odd"));
  return n / 2;
}

Result<int> Quarter(int n) {
  int half = TRY(Half(n));
  return TRY(Half(half));
}

Result<> CheckEven(int n) {
  TRY(Half(n));
  return {};
}

TEST(ErrorTest, TryPassesValuesAndReturnsTheFirstError) {
  EXPECT_EQ(Quarter(8).value(), 2);
  ASSERT_FALSE(Quarter(6).has_value());
  EXPECT_TRUE(Quarter(6).error().IsInvalidInput());
  EXPECT_TRUE(CheckEven(4).has_value());
  EXPECT_EQ(CheckEven(3).error().message(), "odd");
}

TEST(ErrorTest, WrappedKeepsTheKind) {
  Error e = Error::NotFound("no such capture").Wrapped("loading");
  EXPECT_EQ(e.message(), "loading: no such capture");
  EXPECT_TRUE(e.IsNotFound());
}

}  // namespace
}  // namespace platform
