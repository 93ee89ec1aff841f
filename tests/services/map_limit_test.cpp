// A capture with a map limit ends when the map after its last starts, and
// records nothing of that map.

#include "services/map_limit.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "models/persistence.h"
#include "services/record_status.h"
#include "tests/support/temp_dir.h"

namespace services {
namespace {

using platform::TimePoint;

// A status whose map the server announces as started `ago_seconds` before
// now, on this machine's clock and in its zone.
models::CoD4ServerStatus StatusOf(std::string map, int64_t ago_seconds) {
  models::CoD4ServerStatus status;
  status.MapName = std::move(map);
  const std::time_t start = std::time(nullptr) - ago_seconds;
  std::tm local{};
  localtime_r(&start, &local);
  char text[64];
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
  status.MapStartText = text;
  status.MapStartTime = TimePoint::FromUnix(start);
  status.Score = {{.Name = "alice", .Points = 10, .Ping = 50}};
  return status;
}

class MapLimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = models::NewSQLitePersistence((dir_.path() / "local.db").string());
    ASSERT_TRUE(store.has_value()) << store.error().message();
    store_ = *store;
  }

  int64_t Stored(std::optional<int64_t> limit) {
    models::Capture capture{.Host = "127.0.0.1",
                            .Port = "1",
                            .Name = "scrim",
                            .Active = true,
                            .Start = TimePoint::Now()};
    EXPECT_TRUE(store_->CreateCapture(capture).has_value());
    if (limit) {
      EXPECT_TRUE(store_->SetEndAfterMaps(capture.ID, *limit).has_value());
    }
    return capture.ID;
  }

  void Record(int64_t id, const models::CoD4ServerStatus& status) {
    auto recorded = RecordStatus(*store_, last_polls_, id, status, TimePoint::Now());
    ASSERT_TRUE(recorded.has_value()) << recorded.error().message();
  }

  std::vector<std::string> Maps(int64_t id) {
    auto capture = store_->GetCapturesByID(id);
    EXPECT_TRUE(capture.has_value()) << capture.error().message();
    std::vector<std::string> maps;
    for (const models::MapScore& map : capture.value_or(models::Capture{}).MapScores) {
      maps.push_back(map.Map + " " + std::to_string(map.ScoreList.size()));
    }
    return maps;
  }

  testing_support::TempDir dir_;
  std::shared_ptr<models::Persistence> store_;
  LastPolls last_polls_;
};

TEST_F(MapLimitTest, TheMapAfterTheLimitEndsTheCaptureUnrecorded) {
  // The map running at the start had run ten minutes: it does not count.
  const int64_t id = Stored(2);
  Record(id, StatusOf("mp_crash", 600));
  Record(id, StatusOf("mp_crash", 600));  // the same map again: scores only
  Record(id, StatusOf("mp_strike", 0));
  Record(id, StatusOf("mp_vacant", 0));
  EXPECT_TRUE(store_->GetCaptureEnd(id)->Active);

  const TimePoint before = TimePoint::Now();
  Record(id, StatusOf("mp_backlot", 0));
  const models::CaptureEnd end = store_->GetCaptureEnd(id).value();
  EXPECT_FALSE(end.Active);
  ASSERT_TRUE(end.EndedAt.has_value());
  EXPECT_GE(*end.EndedAt, before);
  EXPECT_EQ(Maps(id), (std::vector<std::string>{"mp_crash 1", "mp_strike 1", "mp_vacant 1"}));
}

TEST_F(MapLimitTest, TheRunningMapCountsOnlyWithinItsFirstMinute) {
  struct Case {
    int64_t running_for_seconds;
    std::vector<std::string> kept;  // with "End after 1"
  };
  for (const Case& c :
       {Case{20, {"mp_crash 1"}}, Case{59, {"mp_crash 1"}}, Case{61, {"mp_crash 1", "mp_strike 1"}},
        Case{1800, {"mp_crash 1", "mp_strike 1"}}}) {
    SCOPED_TRACE(c.running_for_seconds);
    const int64_t id = Stored(1);
    Record(id, StatusOf("mp_crash", c.running_for_seconds));
    Record(id, StatusOf("mp_strike", 0));
    Record(id, StatusOf("mp_vacant", 0));
    EXPECT_EQ(Maps(id), c.kept);
    EXPECT_FALSE(store_->GetCaptureEnd(id)->Active);
    ASSERT_TRUE(store_->DeleteCapture(id).has_value());
  }
}

TEST_F(MapLimitTest, WithoutALimitOrBelowItEveryMapIsRecorded) {
  const int64_t unlimited = Stored(std::nullopt);
  for (int i = 0; i < 3; ++i) Record(unlimited, StatusOf("mp_" + std::to_string(i), 0));
  EXPECT_EQ(Maps(unlimited).size(), 3u);
  EXPECT_TRUE(store_->GetCaptureEnd(unlimited)->Active);

  // A capture that is gone is no error: its poll records as before.
  EXPECT_EQ(EndsAtMapLimit(*store_, 987654), false);
}

TEST(MapsTowardLimit, AWarmUpLeftOutIsNotTakenOffTwice) {
  const TimePoint start = TimePoint::FromUnix(1'800'000'000);
  models::Capture capture{.Start = start};
  capture.MapScores.push_back({.StartTime = TimePoint::FromUnix(start.seconds - 300)});
  capture.MapScores.push_back({.StartTime = TimePoint::FromUnix(start.seconds + 600)});
  EXPECT_EQ(MapsTowardLimit(capture, 2), 1);
  capture.MapScores.front().Excluded = true;  // already out of the count
  EXPECT_EQ(MapsTowardLimit(capture, 1), 1);
  EXPECT_EQ(MapsTowardLimit(models::Capture{.Start = start}, 0), 0);
}

}  // namespace
}  // namespace services
