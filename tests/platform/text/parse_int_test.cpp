#include "platform/text/parse_int.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace platform {
namespace {

TEST(ParseIntTest, ReadsAnOptionalSignAndDecimalDigits) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const struct {
    std::string_view text;
    int64_t value;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"+42", 42},
      {"-35", -35},
      {"007", 7},
      {"9223372036854775807", kMax},
      {"+9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
  };
  for (const auto& c : cases) {
    const auto value = ParseInt64(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(*value, c.value) << c.text;
  }
}

TEST(ParseIntTest, TellsMalformedTextFromValuesOutOfRange) {
  const struct {
    std::string_view text;
    ParseIntError error;
  } cases[] = {
      {"", ParseIntError::kInvalidSyntax},
      {"+", ParseIntError::kInvalidSyntax},
      {"-", ParseIntError::kInvalidSyntax},
      {"+-7", ParseIntError::kInvalidSyntax},
      {"--7", ParseIntError::kInvalidSyntax},
      {" 7", ParseIntError::kInvalidSyntax},
      {"7 ", ParseIntError::kInvalidSyntax},
      {"7x", ParseIntError::kInvalidSyntax},
      {"0x10", ParseIntError::kInvalidSyntax},
      {"1e3", ParseIntError::kInvalidSyntax},
      {"99999999999999999999x", ParseIntError::kInvalidSyntax},
      {"9223372036854775808", ParseIntError::kOutOfRange},
      {"+9223372036854775808", ParseIntError::kOutOfRange},
      {"-9223372036854775809", ParseIntError::kOutOfRange},
      {"123456789012345678901234567890", ParseIntError::kOutOfRange},
  };
  for (const auto& c : cases) {
    const auto value = ParseInt64(c.text);
    ASSERT_FALSE(value.has_value()) << c.text;
    EXPECT_EQ(value.error(), c.error) << c.text;
  }
  EXPECT_EQ(ParseIntErrorText(ParseIntError::kInvalidSyntax), "invalid syntax");
  EXPECT_EQ(ParseIntErrorText(ParseIntError::kOutOfRange), "value out of range");
}

TEST(ParseIntTest, ReadsBareDigitsAndSaturatesPast64Bits) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  const struct {
    std::string_view text;
    std::optional<uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"007", 7},
      {"65535", 65535},
      {"18446744073709551615", kMax},
      {"18446744073709551616", kMax},
      {"99999999999999999999999999", kMax},
      {"", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1a", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseDecimalDigits(c.text), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace platform
