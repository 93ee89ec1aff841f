#include "platform/http/internal/handler_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace platform::http {
namespace {

TEST(HandlerPoolTest, BlockedJobsDoNotHoldUpTheNextOne) {
  HandlerPool pool(/*max_threads=*/8, /*max_idle=*/1);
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
    HandlerPool pool(/*max_threads=*/8, /*max_idle=*/0);
    for (int i = 0; i < 200; ++i) pool.Submit([&done] { ++done; });
  }
  EXPECT_EQ(done, 200);
}

TEST(HandlerPoolTest, JobsBeyondTheCapWaitForAFreeWorkerAndAllRun) {
  std::atomic<int> running = 0, peak = 0, done = 0;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    HandlerPool pool(/*max_threads=*/2, /*max_idle=*/2);
    for (int i = 0; i < 6; ++i) {
      pool.Submit([&, released] {
        int now = ++running;
        for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
        }
        released.wait();
        --running;
        ++done;
      });
    }
    while (running < 2) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(running, 2);  // the other four wait their turn
    release.set_value();
  }
  EXPECT_EQ(peak, 2);
  EXPECT_EQ(done, 6);
}

}  // namespace
}  // namespace platform::http
