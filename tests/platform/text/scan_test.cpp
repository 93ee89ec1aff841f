#include "platform/text/scan.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/text/date_names.h"

namespace platform {
namespace {

TEST(ScanTest, TakesBetweenTheLeastAndTheMostDigits) {
  const struct {
    std::string_view text;
    size_t min_digits, max_digits;
    std::optional<int> value;
    std::string_view rest;  // the whole text when nothing is read
  } cases[] = {
      {"2024-06", 4, 4, 2024, "-06"},
      {"202-06", 4, 4, std::nullopt, "202-06"},
      {"5 08", 1, 2, 5, " 08"},
      {"123", 1, 2, 12, "3"},
      {"007x", 1, 3, 7, "x"},
      {"x1", 1, 2, std::nullopt, "x1"},
      {"", 1, 2, std::nullopt, ""},
      {"", 0, 2, 0, ""},
      {"999999999", 1, 9, 999'999'999, ""},
  };
  for (const auto& c : cases) {
    std::string_view text = c.text;
    EXPECT_EQ(TakeDigits(text, c.min_digits, c.max_digits), c.value) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(ScanTest, CountsOnlyAsciiDigits) {
  EXPECT_EQ(CountLeadingDigits("0123456789/:"), 10u);
  EXPECT_EQ(CountLeadingDigits("\xD9\xA1"), 0u);  // ARABIC-INDIC DIGIT ONE
  EXPECT_EQ(CountLeadingDigits(""), 0u);
}

TEST(ScanTest, TakesTheFirstNameThatStandsAtTheFront) {
  const struct {
    std::string_view text;
    LetterCase letter_case;
    std::optional<int> index;
    std::string_view rest;
  } cases[] = {
      {"Nov 6", LetterCase::kExact, 10, " 6"},
      {"nov 6", LetterCase::kExact, std::nullopt, "nov 6"},
      {"nOV 6", LetterCase::kIgnored, 10, " 6"},
      {"Novel", LetterCase::kExact, 10, "el"},
      {"No", LetterCase::kIgnored, std::nullopt, "No"},
      {"", LetterCase::kIgnored, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    std::string_view text = c.text;
    EXPECT_EQ(TakeName(text, kMonthAbbreviations, c.letter_case), c.index) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
  // Earlier names win: "Jun" is found before a longer name could be.
  constexpr std::array<std::string_view, 2> kOverlapping = {"Jun", "June"};
  std::string_view text = "June";
  EXPECT_EQ(TakeName(text, kOverlapping, LetterCase::kExact), 0);
  EXPECT_EQ(text, "e");
}

TEST(ScanTest, TakesAPrefixOnlyWhenItStandsThere) {
  std::string_view text = ", 06";
  EXPECT_FALSE(TakePrefix(text, " "));
  EXPECT_EQ(text, ", 06");
  EXPECT_TRUE(TakePrefix(text, ", "));
  EXPECT_EQ(text, "06");
  EXPECT_TRUE(TakePrefix(text, ""));
  EXPECT_EQ(text, "06");
}

}  // namespace
}  // namespace platform
