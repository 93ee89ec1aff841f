/*
 * Checks that BufferPool hands out empty strings, reuses their storage once a lease ends, and
 * gives no buffer to two holders at once.
 */
#include "platform/buffer_pool.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(BufferPoolTest, ReturnedBufferComesBackEmptyWithItsStorage) {
  BufferPool pool;
  const char* storage;
  {
    BufferPool::Lease lease = pool.Take();
    EXPECT_TRUE(lease->empty());
    // 4096 characters are too many for a string's inline storage, so data() points to the heap and
    // the same address later proves reuse.
    lease->assign(4096, 'x');
    storage = lease->data();
  }
  EXPECT_EQ(pool.idle(), 1u);

  BufferPool::Lease again = pool.Take();
  EXPECT_TRUE(again->empty());
  EXPECT_GE(again->capacity(), 4096u);
  EXPECT_EQ(again->data(), storage);
  EXPECT_EQ(pool.idle(), 0u);
}

TEST(BufferPoolTest, LeasesHeldTogetherAreDistinctAndAllReturn) {
  BufferPool pool;
  {
    std::vector<BufferPool::Lease> leases;
    for (int i = 0; i < 3; ++i) leases.push_back(pool.Take());  // moves keep one owner each
    std::set<std::string*> buffers;
    for (auto& lease : leases) buffers.insert(&*lease);
    EXPECT_EQ(buffers.size(), 3u);
  }
  EXPECT_EQ(pool.idle(), 3u);
}

TEST(BufferPoolTest, ConcurrentUseNeverSharesABuffer) {
  BufferPool pool;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&pool, t] {
      for (int i = 0; i < 2000; ++i) {
        BufferPool::Lease lease = pool.Take();
        ASSERT_TRUE(lease->empty());
        // Each thread writes its own letter, so a shared buffer would show up as a wrong length or
        // foreign characters.
        lease->append(100, static_cast<char>('a' + t));
        ASSERT_EQ(*lease, std::string(100, static_cast<char>('a' + t)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Four threads hold at most one lease each, so more than four buffers are never needed.
  EXPECT_LE(pool.idle(), 4u);
}

}  // namespace
}  // namespace platform
