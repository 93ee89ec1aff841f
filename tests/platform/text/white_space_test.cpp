#include "platform/text/white_space.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TrimWhiteSpaceTest, DropsBlanksAtEitherEndOnly) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {"     ", ""},
      {" \t\r\n\v\fname\n", "name"},
      {"two  words", "two  words"},
      {"\u00a0Cup\u3000", "Cup"},          // no-break and ideographic spaces
      {"\ufeff\u2009x\u202f", "x"},        // byte order mark, thin spaces
      {"\u00e9t\u00e9", "\u00e9t\u00e9"},  // letters that share lead bytes stay
      {"\xc2 x \xc2", "\xc2 x \xc2"},      // a broken sequence is no space
  };
  for (const Case& c : cases) EXPECT_EQ(TrimWhiteSpace(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace platform
