#include "platform/quote.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct QuoteCase {
  std::string_view input;
  std::string_view quoted;
};

TEST(QuoteTest, EscapesControlsInvalidBytesAndNonPrintables) {
  const QuoteCase cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\x00\x01\x1b\x1f\x7f", 5), R"("\x00\x01\x1b\x1f\x7f")"},
      // Printable UTF-8 stays as it is: letters, marks, symbols, U+FFFD itself.
      {"h\xc3\xa9llo \xe2\x82\xac \xe6\x97\xa5 \xf0\x9f\x98\x80 e\xcc\x81 \xef\xbf\xbd",
       "\"h\xc3\xa9llo \xe2\x82\xac \xe6\x97\xa5 \xf0\x9f\x98\x80 e\xcc\x81 \xef\xbf\xbd\""},
      // Every byte of an invalid sequence on its own.
      {"\xff", R"("\xff")"},
      {"\xc3", R"("\xc3")"},
      {"\xc3(", R"("\xc3(")"},
      {"\xe2\x82", R"("\xe2\x82")"},
      {"\xe2\x82\xe2\x82\xac", "\"\\xe2\\x82\xe2\x82\xac\""},
      {"\xc0\x80", R"("\xc0\x80")"},                  // overlong
      {"\xe0\x9f\xbf", R"("\xe0\x9f\xbf")"},          // overlong
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},          // surrogate
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // above U+10FFFF
      {"\x80", R"("\x80")"},                          // stray continuation byte
      // Non-printable characters by their code point.
      {"\xc2\x85", R"("\u0085")"},              // C1 control
      {"\xc2\xa0", R"("\u00a0")"},              // no-break space
      {"\xc2\xad", R"("\u00ad")"},              // soft hyphen
      {"\xe2\x80\x8b", R"("\u200b")"},          // zero width space
      {"\xe2\x80\xa8", R"("\u2028")"},          // line separator
      {"\xe2\x80\xaf", R"("\u202f")"},          // narrow no-break space
      {"\xe3\x80\x80", R"("\u3000")"},          // ideographic space
      {"\xef\xbb\xbf", R"("\ufeff")"},          // byte order mark
      {"\xee\x80\x80", R"("\ue000")"},          // private use
      {"\xef\xb7\x90", R"("\ufdd0")"},          // noncharacter
      {"\xef\xbf\xbe", R"("\ufffe")"},          // noncharacter
      {"\xf0\x9f\xbf\xbf", R"("\U0001ffff")"},  // noncharacter
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // language tag
      {"\xf3\xb0\x80\x80", R"("\U000f0000")"},  // private use
      {"\xf4\x8f\xbf\xbd", R"("\U0010fffd")"},  // private use
      // Neighbours of the ranges above are printable.
      {"\xc2\xa1\xe2\x80\x90\xe2\x80\xa7\xe2\x80\xb0\xe2\x81\x9e\xef\xbf\xbd",
       "\"\xc2\xa1\xe2\x80\x90\xe2\x80\xa7\xe2\x80\xb0\xe2\x81\x9e\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quote(c.input), c.quoted) << Quote(c.input);
  }
}

TEST(QuoteTest, NeedsQuotingForTextsThatAreNotSafeBare) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"127.0.0.1:8080", false},
      {"/captures/7", false},
      {R"(C:\path)", false},
      {"h\xc3\xa9llo\xf0\x9f\x98\x80", false},
      {"two words", true},
      {"a=b", true},
      {R"(say "hi")", true},
      {"tab\there", true},
      {"line\n", true},
      {"\x7f", true},
      {"\xff", true},
      {"\xc2\x85", true},
      {"no\xc2\xa0"
       "break",
       true},
      {"\xe3\x80\x80", true},
      {"\xe2\x80\x8b", true},
  };
  for (const auto& [input, needs] : cases) {
    EXPECT_EQ(NeedsQuoting(input), needs) << Quote(input);
  }
}

}  // namespace
}  // namespace platform
