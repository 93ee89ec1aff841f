#include "services/record_status.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace services {
namespace {

using platform::TimePoint;

models::CoD4ServerStatus Reply(std::string map, std::string announced, int64_t alice_points) {
  models::CoD4ServerStatus status;
  status.MapName = std::move(map);
  status.MapStartText = std::move(announced);
  status.Score = {{.Name = "alice", .MapScoreID = 0, .Points = alice_points, .Ping = 40}};
  return status;
}

class RecordStatusTest : public ::testing::Test {
 protected:
  // The store on the test's file, opened afresh as by a new start of the program.
  std::shared_ptr<models::Persistence> Reopen() {
    auto store = models::NewSQLitePersistence((dir_.path() / "local.db").string());
    EXPECT_TRUE(store.has_value()) << store.error().message();
    return store.value_or(nullptr);
  }

  // Each map score of the capture as "map points".
  std::vector<std::string> Maps(models::Persistence& store, int64_t capture_id) {
    const models::Capture capture = store.GetCapturesByID(capture_id).value();
    std::vector<std::string> maps;
    for (const models::MapScore& map : capture.MapScores) {
      maps.push_back(map.Map + (map.ScoreList.empty()
                                    ? ""
                                    : " " + std::to_string(map.ScoreList.front().Points)));
    }
    return maps;
  }

  int64_t NewCapture(models::Persistence& store) {
    models::Capture capture{.Host = "127.0.0.1", .Port = "28960", .Name = "c", .Active = true};
    EXPECT_TRUE(store.CreateCapture(capture).has_value());
    return capture.ID;
  }

  testing_support::TempDir dir_;
};

TEST_F(RecordStatusTest, TheSameMapAfterARestartIsStillOneMapScore) {
  const std::string announced = "Mon Jul 15 12:00:00 2024";
  const TimePoint first_poll = TimePoint::FromUnix(1'721'044'810);
  auto store = Reopen();
  const int64_t capture = NewCapture(*store);
  ASSERT_TRUE(RecordStatus(*store, capture, Reply("mp_crash", announced, 10), first_poll));

  store = Reopen();
  ASSERT_TRUE(RecordStatus(*store, capture, Reply("mp_crash", announced, 20),
                           TimePoint::FromUnix(first_poll.seconds + 60)));
  EXPECT_EQ(Maps(*store, capture), (std::vector<std::string>{"mp_crash 20"}));

  store = Reopen();
  ASSERT_TRUE(RecordStatus(*store, capture, Reply("mp_crash", "Mon Jul 15 11:00:00 2024", 5),
                           TimePoint::FromUnix(first_poll.seconds + 70)));
  EXPECT_EQ(Maps(*store, capture), (std::vector<std::string>{"mp_crash 20", "mp_crash 5"}));
}

TEST_F(RecordStatusTest, AMapScoreOfAnOlderBuildGoesOnUnderItsName) {
  auto store = Reopen();
  const int64_t capture = NewCapture(*store);
  // As an older build stored it: the announced start read as local time, no clock.
  models::MapScore old{
      .CaptureID = capture, .StartTime = TimePoint::FromUnix(1'721'044'800), .Map = "mp_crash"};
  ASSERT_TRUE(store->CreateMapScore(old).has_value());
  const TimePoint now = TimePoint::FromUnix(1'721'044'900);
  ASSERT_TRUE(RecordStatus(*store, capture, Reply("mp_crash", "Mon Jul 15 12:00:00 2024", 7), now));
  ASSERT_TRUE(RecordStatus(*store, capture, Reply("mp_strike", "Mon Jul 15 12:01:50 2024", 3),
                           TimePoint::FromUnix(now.seconds + 10)));
  EXPECT_EQ(Maps(*store, capture), (std::vector<std::string>{"mp_crash 7", "mp_strike 3"}));
  const auto latest = store->GetLatestMap(capture).value().value();
  EXPECT_EQ(latest.Map.StartTime, TimePoint::FromUnix(now.seconds + 10));  // 12:01:50 at +00:00
  EXPECT_EQ(latest.Clock->ServerOffset, 0);
}

}  // namespace
}  // namespace services
