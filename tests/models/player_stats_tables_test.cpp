// The players' tables that the store keeps beside the scores, read through
// PlayerStats, on a real SQLite file.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/player_stats.h"
#include "models/sqlite_persistence.h"
#include "tests/platform/sqlite/scratch_database.h"

namespace models {
namespace {

using platform::TimePoint;

constexpr int64_t kJune3 = 1780516800;  // 2026-06-03 20:00 UTC

class PlayerStatsTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { store_ = Open(); }

  std::shared_ptr<Persistence> Open() {
    auto store = NewSQLitePersistence(scratch_.Path());
    EXPECT_TRUE(store.has_value()) << store.error().message();
    return store.value_or(nullptr);
  }

  int64_t NewMap(int64_t capture, int64_t start, std::string map) {
    MapScore stored{
        .CaptureID = capture, .StartTime = TimePoint::FromUnix(start), .Map = std::move(map)};
    EXPECT_TRUE(store_->CreateMapScore(stored));
    return stored.ID;
  }

  void Write(int64_t map, std::vector<Score> scores) {
    for (Score& score : scores) score.MapScoreID = map;
    auto written = store_->CreateOrUpdateScores(scores);
    ASSERT_TRUE(written) << written.error().message();
  }

  // A leaderboard as "key name total maps best" lines.
  std::vector<std::string> Board(LeaderboardQuery query) {
    auto page = stats_.Leaderboard(query);
    EXPECT_TRUE(page) << page.error().message();
    std::vector<std::string> lines;
    for (const PlayerStanding& p : page.value_or(LeaderboardPage{}).Players) {
      lines.push_back(fmt::format("{} {} {} {} {}", p.Key, p.Name, p.Total, p.Maps, p.Best));
    }
    return lines;
  }

  // Every board the fixture tells apart.
  std::vector<std::vector<std::string>> Boards() {
    return {Board({}),
            Board({.Month = "2026-06"}),
            Board({.Month = "2026-07"}),
            Board({.FromDay = "2026-06-03", .ToDay = "2026-06-03"}),
            Board({.CaptureID = 1}),
            Board({.Map = "mp_crash"})};
  }

  platform::sqlite::testing::ScratchDatabase scratch_;
  std::shared_ptr<Persistence> store_;
  PlayerStats stats_{scratch_.Uri()};
};

TEST_F(PlayerStatsTablesTest, FollowPollsRenamesPingsAndLeftOutMaps) {
  Capture capture{.Host = "h", .Port = "1", .Name = "league", .Active = true};
  ASSERT_TRUE(store_->CreateCapture(capture));
  const int64_t crash = NewMap(capture.ID, kJune3, "mp_crash");
  Write(crash,
        {{.Name = "^1Soap", .Points = 10, .Ping = 50}, {.Name = "Price", .Points = 4, .Ping = 9}});
  // The next poll of the same map: scores grow, Soap's colours change.
  ASSERT_TRUE(store_->RenameScore(crash, "^1Soap", "^3Soap"));
  Write(crash,
        {{.Name = "^3Soap", .Points = 12, .Ping = 50}, {.Name = "Price", .Points = 6, .Ping = 9}});
  EXPECT_EQ(Board({}), (std::vector<std::string>{"Soap ^3Soap 12 1 12", "Price Price 6 1 6"}));

  // A line that loses its ping no longer counts; a map left out counts nowhere.
  Write(crash, {{.Name = "Price", .Points = 7, .Ping = 0}});
  EXPECT_EQ(Board({}), (std::vector<std::string>{"Soap ^3Soap 12 1 12"}));
  const int64_t july = NewMap(capture.ID, kJune3 + 28 * 86400, "mp_strike");
  Write(july, {{.Name = "Soap", .Points = 30, .Ping = 50}});
  EXPECT_EQ(Board({.Month = "2026-07"}), (std::vector<std::string>{"Soap Soap 30 1 30"}));
  ASSERT_TRUE(store_->SetMapExcluded(capture.ID, july, true));
  EXPECT_EQ(Board({.Month = "2026-07"}), std::vector<std::string>{});
  EXPECT_EQ(Board({}), (std::vector<std::string>{"Soap Soap 12 1 12"}));
  ASSERT_TRUE(store_->SetMapExcluded(capture.ID, july, false));
  EXPECT_EQ(Board({}), (std::vector<std::string>{"Soap Soap 42 2 30"}));
}

TEST_F(PlayerStatsTablesTest, APollThatChangesNothingKeepsTheSumsAndLastSeenMovesEachMinute) {
  Capture capture{.Host = "h", .Port = "1", .Name = "league", .Active = true};
  ASSERT_TRUE(store_->CreateCapture(capture));
  const int64_t crash = NewMap(capture.ID, kJune3, "mp_crash");
  const std::vector<Score> poll = {{.Name = "Soap", .Points = 10, .Ping = 50},
                                   {.Name = "Price", .Points = 4, .Ping = 9}};
  for (int i = 0; i < 3; ++i) Write(crash, poll);
  EXPECT_EQ(Board({}), (std::vector<std::string>{"Soap Soap 10 1 10", "Price Price 4 1 4"}));
  // Only his colours change, and his line is written for them.
  Write(crash, {{.Name = "^2Price", .Points = 4, .Ping = 9}});
  EXPECT_EQ(Board({}), (std::vector<std::string>{"Soap Soap 10 1 10", "Price ^2Price 4 1 4"}));

  // A row last seen over a minute ago is written again, score unchanged.
  const std::string old = "2026-06-03 20:05:00.000+00:00";
  scratch_.Query("UPDATE player_maps SET seen = '" + old + "'");
  for (const char* table : {"player_days", "player_months", "players"}) {
    scratch_.Query(fmt::format("UPDATE {} SET last_seen = '{}'", table, old));
  }
  Write(crash, poll);
  const int64_t now = TimePoint::Now().seconds;
  for (const LeaderboardQuery& query : {LeaderboardQuery{}, LeaderboardQuery{.Month = "2026-06"},
                                        LeaderboardQuery{.FromDay = "2026-06-03"}}) {
    auto page = stats_.Leaderboard(query);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->Players.size(), 2u);
    for (const PlayerStanding& player : page->Players) {
      EXPECT_GE(player.LastSeen.seconds, now - 5) << player.Key;
    }
  }
  EXPECT_EQ(Board({}), (std::vector<std::string>{"Soap Soap 10 1 10", "Price Price 4 1 4"}));
}

TEST_F(PlayerStatsTablesTest, DeletingACaptureTakesItsMapsOutOfEverySum) {
  std::vector<int64_t> captures;
  for (const char* name : {"league", "cup"}) {
    Capture capture{.Host = "h", .Port = "1", .Name = name, .Active = true};
    ASSERT_TRUE(store_->CreateCapture(capture));
    captures.push_back(capture.ID);
  }
  // Soap's best and Price's only map are the league's, on the day and month
  // that the cup shares.
  const int64_t league = NewMap(captures[0], kJune3, "mp_crash");
  Write(league,
        {{.Name = "Soap", .Points = 40, .Ping = 50}, {.Name = "Price", .Points = 4, .Ping = 9}});
  Write(NewMap(captures[1], kJune3 + 3600, "mp_crash"),
        {{.Name = "Soap", .Points = 10, .Ping = 50}});
  Write(NewMap(captures[1], kJune3 + 28 * 86400, "mp_strike"),
        {{.Name = "Soap", .Points = 5, .Ping = 50}});

  ASSERT_TRUE(store_->DeleteCapture(captures[0]));
  const std::vector<std::vector<std::string>> want = {
      {"Soap Soap 15 2 10"}, {"Soap Soap 10 1 10"}, {"Soap Soap 5 1 5"}, {"Soap Soap 10 1 10"}, {},
      {"Soap Soap 10 1 10"}};
  EXPECT_EQ(Boards(), want);
  auto soap = stats_.Player("Soap");
  ASSERT_TRUE(soap);
  EXPECT_EQ(soap->Best, 10);
  EXPECT_EQ(soap->CaptureCount, 1);
  EXPECT_EQ(soap->MapNames.size(), 2u);
  EXPECT_TRUE(stats_.Player("Price").error().IsNotFound());

  // A poll of the deleted capture that was under way when it went adds nothing.
  Write(league, {{.Name = "Soap", .Points = 90, .Ping = 50}});
  EXPECT_EQ(Boards(), want);
}

TEST_F(PlayerStatsTablesTest, AFileMadeBeforeThemGainsWhatThePollsWouldHaveKept) {
  for (int c = 0; c < 2; ++c) {
    Capture capture{.Host = "h", .Port = "1", .Name = fmt::format("night {}", c), .Active = true};
    ASSERT_TRUE(store_->CreateCapture(capture));
    for (int m = 0; m < 3; ++m) {
      const int64_t map =
          NewMap(capture.ID, kJune3 + (c * 20 + m) * 86400, m == 1 ? "mp_strike" : "mp_crash");
      Write(map, {{.Name = fmt::format("^{}Soap", m), .Points = 10 * m + c, .Ping = 50},
                  {.Name = "Price", .Points = 7 - m, .Ping = 40},
                  {.Name = "bot", .Points = 50, .Ping = 0}});
      if (c == 1 && m == 2) {
        ASSERT_TRUE(store_->SetMapExcluded(capture.ID, map, true));
      }
    }
  }
  const std::vector<std::vector<std::string>> kept = Boards();
  ASSERT_EQ(kept[0].size(), 2u);
  auto player = stats_.Player("Soap");
  ASSERT_TRUE(player);

  store_.reset();
  for (const char* table : {"player_maps", "player_days", "player_months", "players"}) {
    scratch_.Query(fmt::format("DROP TABLE {}", table));
  }
  store_ = Open();
  EXPECT_EQ(Boards(), kept);
  auto filled = stats_.Player("Soap");
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->Total, player->Total);
  EXPECT_EQ(filled->Names.size(), 3u);
  EXPECT_EQ(filled->CaptureCount, 2);
  EXPECT_FALSE(stats_.Player("bot"));
  EXPECT_TRUE(stats_.Player("bot").error().IsNotFound());
}

}  // namespace
}  // namespace models
