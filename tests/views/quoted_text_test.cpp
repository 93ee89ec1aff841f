#include "views/quoted_text.h"

#include <gtest/gtest.h>

namespace views {
namespace {

struct DecodeCase {
  const char* body;
  std::string decoded;
};

TEST(DecodeQuotedBodyTest, DecodesEveryEscape) {
  const DecodeCase cases[] = {
      {"", ""},
      {"<a href=\\\"/\\\">", "<a href=\"/\">"},
      {R"(\a\b\f\n\r\t\v\\)", "\a\b\f\n\r\t\v\\"},
      {R"(\x41\x7e\xFF)", "A~\xff"},
      {R"(\101\000\377)", std::string("A\0\xff", 3)},
      {R"(\u00e9\u20AC)", "\xc3\xa9\xe2\x82\xac"},
      {R"(\U0001F3AF\U0010FFFF)", "\xf0\x9f\x8e\xaf\xf4\x8f\xbf\xbf"},
      {"raw \r\t and \xc3\xa9 and \xff stay", "raw \r\t and \xc3\xa9 and \xff stay"},
      {"'single' quotes", "'single' quotes"},
  };
  for (const DecodeCase& c : cases) {
    auto decoded = DecodeQuotedBody(c.body);
    ASSERT_TRUE(decoded.has_value()) << c.body;
    EXPECT_EQ(*decoded, c.decoded) << c.body;
  }
}

TEST(DecodeQuotedBodyTest, RejectsBareQuotesAndUnknownOrShortEscapes) {
  const char* bodies[] = {
      "\"",
      "a\"b",
      "\\",
      "ends with \\",
      R"(\q)",
      R"(\')",
      R"(\x4)",
      R"(\xg0)",
      R"(\12)",
      R"(\400)",
      R"(\8)",
      R"(\u12)",
      R"(\ud800)",
      R"(\uDFFF)",
      R"(\U00110000)",
      R"(\UFFFFFFFF)",
  };
  for (const char* body : bodies) {
    auto decoded = DecodeQuotedBody(body);
    ASSERT_FALSE(decoded.has_value()) << body;
    EXPECT_EQ(decoded.error().message(), "invalid syntax") << body;
  }
}

}  // namespace
}  // namespace views
