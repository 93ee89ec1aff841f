#include "views/escape_html.h"

#include <gtest/gtest.h>

namespace views {
namespace {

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
