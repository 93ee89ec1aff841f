#include "platform/http/handler_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

namespace platform::http {
namespace {

TEST(HandlerPoolTest, BlockedJobsDoNotHoldUpTheNextOne) {
  HandlerPool pool(/*max_idle=*/1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  for (int i = 0; i < 4; ++i) pool.Submit([released] { released.wait(); });
  std::promise<void> ran;
  pool.Submit([&ran] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  release.set_value();
}

TEST(HandlerPoolTest, RunsEveryJobBeforeItIsDestroyed) {
  std::atomic<int> done = 0;
  {
    // No idle worker is kept, so workers keep ending and new ones starting.
    HandlerPool pool(/*max_idle=*/0);
    for (int i = 0; i < 200; ++i) pool.Submit([&done] { ++done; });
  }
  EXPECT_EQ(done, 200);
}

}  // namespace
}  // namespace platform::http
