/*
 * Feeds strings of valid, broken and NUL bytes to TextValue and compares the cleaned result byte
 * for byte.
 */
#include "models/text_value.h"

#include <gtest/gtest.h>

#include <string>

namespace models {
namespace {

using namespace std::string_literals;

TEST(TextValueTest, DropsNulsAndReplacesEachInvalidByte) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // Replacement goes by byte, not by sequence: E2 82 followed by A gives two replacement
  // characters and keeps the A. Literals such as "a\xFF" "b" are split because b would otherwise
  // be read as another hex digit.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"O'Brien", "O'Brien"},
      {"a\0b\0"s, "ab"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE\xEF\xBF\xBD",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE" + r},
      {"\xC0\x80", r + r},                  // overlong NUL
      {"\xE0\x80\xAF", r + r + r},          // overlong '/'
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xE2\x82"
       "A",
       r + r + "A"},                // cut short
      {"\xF0\x9F\x8E", r + r + r},  // cut short at the end
      {"\x80\xBF", r + r},          // continuation bytes alone
      {"\xF5\x80", r + r},
  };
  for (const auto& c : cases) EXPECT_EQ(TextValue(c.in), c.out) << testing::PrintToString(c.in);
}

}  // namespace
}  // namespace models
