#include "platform/file_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace platform {
namespace {

TEST(FileLimitTest, RaisesTheSoftLimitToTheHardLimit) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max < 64) {
    GTEST_SKIP() << "the hard limit is unlimited or tiny";
  }
  const rlimit lowered{.rlim_cur = limit.rlim_max / 2, .rlim_max = limit.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  EXPECT_EQ(OpenFileLimit(), limit.rlim_max / 2);

  RaiseFileLimit();
  EXPECT_EQ(OpenFileLimit(), limit.rlim_max);
  RaiseFileLimit();  // at the hard limit already: nothing changes
  EXPECT_EQ(OpenFileLimit(), limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace
}  // namespace platform
