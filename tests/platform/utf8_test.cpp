#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

using namespace std::string_literals;

TEST(Utf8Test, DecodesTheFrontCharacterAndRejectsMalformedSequencesByteByByte) {
  const struct {
    std::string text;
    char32_t code_point;
    size_t length;
    bool valid;
  } cases[] = {
      {"\0"s, 0x00, 1, true},
      {"A\xC3\xA9", 'A', 1, true},
      {"\x7F", 0x7F, 1, true},
      {"\xC2\x80", 0x80, 2, true},
      {"\xC3\xA9x", 0xE9, 2, true},
      {"\xDF\xBF", 0x7FF, 2, true},
      {"\xE0\xA0\x80", 0x800, 3, true},
      {"\xED\x9F\xBF", 0xD7FF, 3, true},  // last before the surrogates
      {"\xEE\x80\x80", 0xE000, 3, true},  // first after them
      {"\xEF\xBF\xBF", 0xFFFF, 3, true},
      {"\xF0\x90\x80\x80", 0x10000, 4, true},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      {"\x80\x80", 0, 1, false},          // continuation byte alone
      {"\xC0\x80", 0, 1, false},          // overlong NUL
      {"\xC1\xBF", 0, 1, false},          // overlong
      {"\xE0\x9F\xBF", 0, 1, false},      // overlong
      {"\xF0\x8F\xBF\xBF", 0, 1, false},  // overlong
      {"\xED\xA0\x80", 0, 1, false},      // surrogate
      {"\xF4\x90\x80\x80", 0, 1, false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 1, false},  // above U+10FFFF
      {"\xFF", 0, 1, false},
      {"\xE2\x82", 0, 1, false},  // cut short at the end
      {"\xE2\x82"
       "A",
       0, 1, false},                      // cut short by another character
      {"\xF0\x9F\x8E\x41", 0, 1, false},  // last continuation byte missing
  };
  for (const auto& c : cases) {
    const Utf8Character ch = DecodeUtf8(c.text);
    EXPECT_EQ(ch.code_point, c.code_point) << testing::PrintToString(c.text);
    EXPECT_EQ(ch.length, c.length) << testing::PrintToString(c.text);
    EXPECT_EQ(ch.valid, c.valid) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace platform
