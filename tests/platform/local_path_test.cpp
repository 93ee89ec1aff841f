#include "platform/local_path.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(IsLocalPathTest, AcceptsOnlyPathsOfThisSite) {
  for (std::string_view local : {"/", "/new/capture", "/captures/7?x=1&y=%2F", "/a//b"}) {
    EXPECT_TRUE(IsLocalPath(local)) << local;
  }
  for (std::string_view foreign :
       {"", "new/capture", "//example.com/", "/\\example.com", "\\\\example.com", "/\t/example.com",
        "/\n/x", "https://example.com/", "javascript:alert(1)", "/a b", "/a\\b", "/x\x7f"}) {
    EXPECT_FALSE(IsLocalPath(foreign)) << foreign;
  }
}

}  // namespace
}  // namespace platform
