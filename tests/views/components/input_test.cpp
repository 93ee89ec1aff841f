#include "views/components/input.h"

#include <gtest/gtest.h>

#include "tests/views/marker_literals.h"

namespace views {
namespace {

using InputTest = testing::MarkerLiteralsTest;

TEST_F(InputTest, WritesNameTwiceThenValueAndPlaceholder) {
  EXPECT_EQ(Rendered(Input({"host", "1.2.3.4", "", "Host here"})),
            "[input1]host[input2]host[input3]1.2.3.4[input4]Host here[input5]");
}

TEST_F(InputTest, WritesTheErrorBlockForAnyNonEmptyError) {
  EXPECT_EQ(
      Rendered(Input({"port", "", "Port needs to be set", "p"})),
      "[input1]port[input2]port[input3][input4]p[input5][input6]Port needs to be set[input7]");
  EXPECT_EQ(Rendered(Input({"port", "", " ", "p"})),
            "[input1]port[input2]port[input3][input4]p[input5][input6] [input7]");
}

TEST_F(InputTest, EscapesEveryValue) {
  EXPECT_EQ(Rendered(Input({"a\"b", "\"quoted\" & <b>", "it's <bad>", "x>y"})),
            "[input1]a&#34;b[input2]a&#34;b[input3]&#34;quoted&#34; &amp; &lt;b&gt;[input4]x&gt;y"
            "[input5][input6]it&#39;s &lt;bad&gt;[input7]");
}

}  // namespace
}  // namespace views
