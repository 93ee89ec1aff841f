#include "views/escape_html.h"

#include <gtest/gtest.h>

namespace views {
namespace {

TEST(EscapeHtmlTest, ReplacesTheFiveCharactersInOnePass) {
  EXPECT_EQ(EscapeHtml("a<b & c's"), "a&lt;b &amp; c&#39;s");
  EXPECT_EQ(EscapeHtml("say \"hi\" >"), "say &#34;hi&#34; &gt;");
  EXPECT_EQ(EscapeHtml("&amp;"), "&amp;amp;");
  EXPECT_EQ(EscapeHtml("Bj\xc3\xb6rk \xe6\x9d\xb1 /:=`"), "Bj\xc3\xb6rk \xe6\x9d\xb1 /:=`");
  EXPECT_EQ(EscapeHtml(""), "");
}

TEST(EscapeHtmlTest, ValueWritersAppend) {
  std::string bytes = "x";
  Buffer out(bytes);
  WriteText(out, "<O'Neil>");
  WriteInteger(out, -35);
  WriteInteger(out, 9223372036854775807);
  EXPECT_EQ(bytes, "x&lt;O&#39;Neil&gt;-359223372036854775807");
}

}  // namespace
}  // namespace views
