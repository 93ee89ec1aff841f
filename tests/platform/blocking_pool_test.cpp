/*
 * Runs a BlockingPool against its limits on threads and idle workers and through Stop. A job takes
 * a bool: true tells it to run, false that it was cancelled. Several tests hold their jobs on a
 * shared future and let them go through the matching promise, so that what runs and what waits is
 * known at the time of each check.
 */
#include "platform/blocking_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(BlockingPoolTest, BlockedJobsDoNotHoldUpTheNextOne) {
  BlockingPool pool(/*max_threads=*/8, /*max_idle=*/1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Four blocked jobs stay under the cap of 8, so the fifth must get a thread of its own although
  // max_idle is 1.
  for (int i = 0; i < 4; ++i) pool.Submit([released](bool) { released.wait(); });
  std::promise<void> ran;
  pool.Submit([&ran](bool) { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  release.set_value();
}

TEST(BlockingPoolTest, EveryJobIsCalledOnceBeforeThePoolIsDestroyed) {
  std::atomic<int> calls = 0;
  {
    // No idle worker is kept, so workers keep ending and new ones starting.
    BlockingPool pool(/*max_threads=*/8, /*max_idle=*/0);
    for (int i = 0; i < 200; ++i) pool.Submit([&calls](bool) { ++calls; });
  }
  // Checked after the inner scope because the pool's destructor is the point by which the calls
  // must have been made. The jobs ignore their bool, so a cancelled one counts too.
  EXPECT_EQ(calls, 200);
}

TEST(BlockingPoolTest, JobsBeyondTheCapWaitForAFreeWorkerAndAllRun) {
  std::atomic<int> running = 0, peak = 0, done = 0;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    BlockingPool pool(/*max_threads=*/2, /*max_idle=*/2);
    for (int i = 0; i < 6; ++i) {
      pool.Submit([&, released](bool run) {
        EXPECT_TRUE(run);
        int now = ++running;
        // Raises peak to now unless it is already as high. A failed exchange reloads seen, so the
        // loop ends once peak is at least now.
        for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
        }
        released.wait();
        --running;
        ++done;
      });
    }
    while (running < 2) std::this_thread::yield();
    // Gives a third worker time to show itself if the cap were not kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(running, 2);  // the other four wait their turn
    release.set_value();
    while (done < 6) std::this_thread::yield();
  }
  EXPECT_EQ(peak, 2);
  EXPECT_EQ(done, 6);
}

TEST(BlockingPoolTest, StopTellsTheWaitingJobsAtOnceAndLetsTheRunningOnesFinish) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran = 0, running = 0;
  std::vector<std::thread::id> cancelled_on;
  // Declared after the state that the jobs capture by reference, so the pool is destroyed first.
  BlockingPool pool(/*max_threads=*/2, /*max_idle=*/2);
  auto job = [&](bool run) {
    if (!run) {
      cancelled_on.push_back(std::this_thread::get_id());
      return;
    }
    ++running;
    released.wait();
    ++ran;
  };
  for (int i = 0; i < 6; ++i) pool.Submit(job);
  while (running < 2) std::this_thread::yield();
  pool.Stop();
  // The four that waited were told on this thread, before Stop returned.
  EXPECT_EQ(cancelled_on, std::vector<std::thread::id>(4, std::this_thread::get_id()));
  // After Stop, Submit calls the job with false before it returns: the count goes from 4 to 5
  // while both workers are still blocked.
  pool.Submit(job);
  EXPECT_EQ(cancelled_on.size(), 5);
  release.set_value();
  while (ran < 2) std::this_thread::yield();
  EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace platform
