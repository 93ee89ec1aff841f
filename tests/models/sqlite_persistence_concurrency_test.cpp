#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "models/sqlite_persistence.h"
#include "tests/platform/sqlite/scratch_database.h"

namespace models {
namespace {

// The scanner writes while page views read: every operation must succeed,
// each waiting for the other's locks instead of failing as locked.
TEST(SQLitePersistenceConcurrencyTest, ScannerWritesWhileEightReadersLoadCaptures) {
  platform::sqlite::testing::ScratchDatabase scratch;
  std::shared_ptr<Persistence> store = NewSQLitePersistence(scratch.Path()).value();
  std::vector<int64_t> capture_ids;
  for (const char* name : {"one", "two"}) {
    Capture capture{.Host = "127.0.0.1",
                    .Port = "28960",
                    .Name = name,
                    .Active = true,
                    .Start = TimePoint::Now()};
    ASSERT_TRUE(store->CreateCapture(capture).has_value());
    capture_ids.push_back(capture.ID);
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::mutex mutex;
  std::vector<std::string> failures;
  std::atomic<int64_t> writes = 0, reads = 0;
  auto check = [&](const auto& result, std::string_view what) {
    if (result.has_value()) return;
    std::lock_guard lock(mutex);
    failures.push_back(std::string(what) + ": " + result.error().message());
  };

  std::thread scanner([&] {
    for (int poll = 0; std::chrono::steady_clock::now() < deadline; ++poll) {
      auto captures = store->GetCaptures();
      check(captures, "GetCaptures");
      if (!captures) continue;
      for (const Capture& capture : *captures) {
        auto recent = store->GetRecentMapScore(capture.ID);
        check(recent, "GetRecentMapScore");
        if (!recent) continue;
        if (!*recent || poll % 5 == 0) {  // a new map started
          MapScore map_score{.CaptureID = capture.ID,
                             .StartTime = TimePoint::FromUnix(1'700'000'000 + poll),
                             .Map = "mp_crash"};
          check(store->CreateMapScore(map_score), "CreateMapScore");
          recent = store->GetRecentMapScore(capture.ID);
          check(recent, "GetRecentMapScore");
          if (!recent || !*recent) continue;
        }
        std::vector<Score> scores;
        for (int player = 0; player < 32; ++player) {
          scores.push_back({"player" + std::to_string(player), (*recent)->ID, poll, 50 + player});
        }
        check(store->CreateOrUpdateScores(scores), "CreateOrUpdateScores");
        ++writes;
      }
    }
  });
  std::vector<std::thread> readers;
  for (int reader = 0; reader < 8; ++reader) {
    readers.emplace_back([&, reader] {
      while (std::chrono::steady_clock::now() < deadline) {
        check(store->GetCapturesByID(capture_ids[reader % capture_ids.size()]), "GetCapturesByID");
        ++reads;
      }
    });
  }
  scanner.join();
  for (std::thread& reader : readers) reader.join();

  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_GT(writes, 0);
  EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace models
