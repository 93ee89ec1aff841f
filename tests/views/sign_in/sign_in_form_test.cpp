/*
 * Renders SignInForm to marker text and compares the whole page, so a missing, extra or misplaced
 * piece fails the test.
 */
#include "views/sign_in/sign_in_form.h"

#include <gtest/gtest.h>

#include "tests/views/marker_literals.h"

namespace views {
namespace {

using SignInFormTest = testing::MarkerLiteralsTest;

std::string Page(const std::string& body) {
  return "[base1][nav1][nav2][nav6][base2]" + body + "[base3][base4][base5]";
}

TEST_F(SignInFormTest, WritesTheReturnPathAndAnErrorOnlyWhenThereIsOne) {
  EXPECT_EQ(Rendered(SignInForm("/new/capture", "")),
            Page("[signin1]/new/capture[signin2][signin5]"));
  // Quotes, ampersands and angle brackets must come out escaped, in the path as in the error.
  EXPECT_EQ(Rendered(SignInForm("/a?x=\"1\"&y", "Wrong <password>")),
            Page("[signin1]/a?x=&#34;1&#34;&amp;y[signin2][signin3]Wrong &lt;password&gt;"
                 "[signin4][signin5]"));
}

}  // namespace
}  // namespace views
