#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/sqlite/connection_pool.h"
#include "platform/time_point.h"

namespace models {

// Which scores a leaderboard sums: those of one calendar month when Month
// ("YYYY-MM") is given, else those of the days from FromDay to ToDay, both
// included (UTC dates "YYYY-MM-DD" of the maps' starts; an empty end is
// open). A month is read from its own sums, the fastest; a range of days
// costs with its length.
struct LeaderboardQuery {
  enum class Order { kTotal, kAverage };

  std::string Month;
  std::string FromDay;
  std::string ToDay;
  std::optional<int64_t> CaptureID;
  std::string Map;           // one map name, or empty for all
  std::string NameContains;  // in the player's name without colours, ASCII case-blind
  Order SortBy = Order::kTotal;
  int64_t Page = 1;  // 1 is the first
};

// One player's line of a leaderboard.
struct PlayerStanding {
  int64_t Rank = 0;  // place in the whole list, from 1
  std::string Key;   // PlayerKey, which names his page
  std::string Name;  // his latest form of the name, colour codes and all
  int64_t Total = 0;
  int64_t Maps = 0;
  double Average = 0;
  int64_t Best = 0;
  platform::TimePoint LastSeen;
};

struct LeaderboardPage {
  static constexpr int64_t kPlayersPerPage = 50;

  std::vector<PlayerStanding> Players;
  int64_t PlayerCount = 0;  // of the whole list, all pages
};

// A capture that a player played in, with his place there.
struct PlayerCapture {
  int64_t CaptureID = 0;
  std::string CaptureName;  // empty for a deleted capture
  int64_t Total = 0;
  int64_t Maps = 0;
  int64_t Rank = 0;     // by total among the capture's players, from 1
  int64_t Players = 0;  // how many played in it
  platform::TimePoint LastMapStart;
};

// What a player did on one map name, over every capture.
struct PlayerMapName {
  std::string Map;
  int64_t Maps = 0;
  double Average = 0;
  int64_t Best = 0;
};

// One map score of a player, for his chart.
struct PlayerMapPoint {
  platform::TimePoint Start;
  std::string Map;
  int64_t Score = 0;
};

struct PlayerProfile {
  static constexpr size_t kCapturesShown = 50;
  static constexpr size_t kNamesShown = 20;
  static constexpr size_t kPointsShown = 100;

  std::string Key;
  std::string Name;  // latest form
  int64_t Total = 0;
  int64_t Maps = 0;
  int64_t Best = 0;
  platform::TimePoint LastSeen;
  std::vector<std::string> Names;          // coloured forms seen, at most kNamesShown
  std::vector<PlayerCapture> Captures;     // newest first, at most kCapturesShown
  int64_t CaptureCount = 0;                // all of them
  std::vector<PlayerMapName> MapNames;     // most played first
  std::vector<PlayerMapPoint> RecentMaps;  // his newest kPointsShown maps, oldest first
};

// Reads of the players' tables (models/player_stats_tables.h) on readers of
// their own. Only maps that count are summed: scores with a positive ping,
// maps not left out by the operator. Each call reads at one moment.
class PlayerStats {
 public:
  // Readers of the database named by `uri` ("file:local.db"), opened when
  // first needed; the store must have made the tables.
  explicit PlayerStats(std::string uri);

  // The page of the leaderboard that `query` asks for, highest total (or
  // average per map) first, ties by name. A page past the end is empty; that
  // is not an error. Fails with SQLite's message.
  platform::Result<LeaderboardPage> Leaderboard(const LeaderboardQuery& query);

  // The player whose PlayerKey is `key`. A player never seen with a ping
  // fails with kNotFound.
  platform::Result<PlayerProfile> Player(const std::string& key);

 private:
  platform::sqlite::ConnectionPool readers_;
};

}  // namespace models
