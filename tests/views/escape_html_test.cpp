#include "views/escape_html.h"

#include <gtest/gtest.h>

#include <limits>

namespace views {
namespace {

TEST(EscapeHtmlTest, ValueWritersAppend) {
  std::string bytes = "x";
  Buffer out(bytes);
  WriteText(out, "<O'Neil>");
  WriteInteger(out, -35);
  WriteInteger(out, 9223372036854775807);
  WriteInteger(out, std::numeric_limits<int64_t>::min());  // the longest decimal text
  WriteInteger(out, 0);
  EXPECT_EQ(bytes, "x&lt;O&#39;Neil&gt;-359223372036854775807-92233720368547758080");
}

}  // namespace
}  // namespace views
