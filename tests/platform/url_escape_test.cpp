#include "platform/url_escape.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(UrlEscapeTest, EscapePathKeepsOnlyTheUnreservedBytes) {
  EXPECT_EQ(EscapePath("/captures/7"), "/captures/7");
  EXPECT_EQ(EscapePath("/a-_.~$&+,/:;=@Zz9"), "/a-_.~$&+,/:;=@Zz9");
  EXPECT_EQ(EscapePath("/a b?#%\"\xc3\xa9"), "/a%20b%3F%23%25%22%C3%A9");
}

TEST(UrlEscapeTest, EscapeQueryComponentReadsBackWhole) {
  EXPECT_EQ(EscapeQueryComponent("/captures/7"), "/captures/7");
  EXPECT_EQ(EscapeQueryComponent("/a?b=c&d+e f#%"), "/a%3Fb%3Dc%26d%2Be%20f%23%25");
  for (std::string_view text : {"/a?b=c&d+e f", "\x01\xff;", ""}) {
    EXPECT_EQ(UnescapeQueryComponent(EscapeQueryComponent(text)).value(), text) << text;
  }
}

TEST(UrlEscapeTest, UnescapeDecodesAndRejectsBadEscapes) {
  EXPECT_EQ(UnescapePath("/a%20b+c%2f").value(), "/a b+c/");
  EXPECT_EQ(UnescapeQueryComponent("a%20b+c").value(), "a b c");
  for (std::string_view bad : {"%", "%4", "%zz", "a%g0"}) {
    auto r = UnescapePath(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_TRUE(r.error().IsInvalidInput());
  }
  EXPECT_EQ(UnescapeQueryComponent("%zz").error().message(), "invalid URL escape \"%zz\"");
}

}  // namespace
}  // namespace platform
