#include "platform/html_escape.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(HtmlEscapeTest, ReplacesTheFiveCharactersInOnePass) {
  EXPECT_EQ(EscapeHtml("a<b & c's"), "a&lt;b &amp; c&#39;s");
  EXPECT_EQ(EscapeHtml("say \"hi\" >"), "say &#34;hi&#34; &gt;");
  EXPECT_EQ(EscapeHtml("&amp;"), "&amp;amp;");
  EXPECT_EQ(EscapeHtml("Bj\xc3\xb6rk \xe6\x9d\xb1 /:=`"), "Bj\xc3\xb6rk \xe6\x9d\xb1 /:=`");
  EXPECT_EQ(EscapeHtml(""), "");
}

}  // namespace
}  // namespace platform
