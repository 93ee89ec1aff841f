#include "models/player_stats.h"

#include <algorithm>
#include <thread>

#include "models/time_text.h"
#include "platform/sqlite/transaction.h"

namespace models {
namespace {

using platform::Error;
using platform::Fail;
using platform::Result;
using platform::sqlite::Connection;
using platform::sqlite::Statement;
using platform::sqlite::Transaction;

constexpr std::string_view kCounted =
    R"("mapscore_id" NOT IN (SELECT "mapscore_id" FROM "excluded_maps"))";
constexpr std::string_view kNameContains = R"(instr(lower("player_key"), lower(?)) > 0)";

Result<> Finish(Statement& statement) {
  while (TRY(statement.Step())) {
  }
  return {};
}

// An open end of a period reads as a day before or after every stored one.
std::string DayOr(const std::string& day, std::string_view open) {
  return day.empty() ? std::string(open) : day;
}

// Where a leaderboard's sums come from: the map rows for one capture or
// map, else the coarsest sums that cover its period.
enum class Source { kMaps, kDays, kMonth, kAllTime };

Source SourceOf(const LeaderboardQuery& query) {
  if (query.CaptureID || !query.Map.empty()) return Source::kMaps;
  if (!query.Month.empty()) return Source::kMonth;
  if (query.FromDay.empty() && query.ToDay.empty()) return Source::kAllTime;
  return Source::kDays;
}

// The statement of a leaderboard. Only fixed texts are joined; every value
// is bound, in the order BindLeaderboard binds them.
std::string LeaderboardSql(const LeaderboardQuery& query) {
  const Source source = SourceOf(query);
  std::string where;
  switch (source) {
    case Source::kMaps:
      where = R"("day" >= ? AND "day" <= ? AND )" + std::string(kCounted);
      if (query.CaptureID) where += R"( AND "capture_id" = ?)";
      if (!query.Map.empty()) where += R"( AND "map" = ?)";
      break;
    case Source::kDays:
      where = R"("day" >= ? AND "day" <= ?)";
      break;
    case Source::kMonth:
      where = R"("month" = ?)";
      break;
    case Source::kAllTime:
      where = R"("maps" > 0)";
      break;
  }
  if (!query.NameContains.empty()) where += " AND " + std::string(kNameContains);
  const std::string sums =
      source == Source::kMaps
          ? R"(sum("score") AS "total", count(*) AS "maps", max("score") AS "best", )"
            R"(max("seen") AS "seen")"
          : R"(sum("total") AS "total", sum("maps") AS "maps", max("best") AS "best", )"
            R"(max("last_seen") AS "seen")";
  const std::string_view table = source == Source::kMaps    ? R"("player_maps")"
                                 : source == Source::kDays  ? R"("player_days")"
                                 : source == Source::kMonth ? R"("player_months")"
                                                            : R"("players")";
  const auto order = [&](std::string_view of) {
    const std::string total = std::string(of) + R"("total")";
    return query.SortBy == LeaderboardQuery::Order::kAverage
               ? "CAST(" + total + " AS REAL) / " + std::string(of) + R"("maps" DESC, )" + total +
                     " DESC, " + std::string(of) + R"("player_key")"
               : total + " DESC, " + std::string(of) + R"("player_key")";
  };
  return R"(SELECT "ranked"."player_key", coalesce("player"."name", "ranked"."player_key"), )"
         R"("ranked"."total", "ranked"."maps", "ranked"."best", "seen", "players" FROM )"
         R"((SELECT "player_key", )" +
         sums + R"(, count(*) OVER () AS "players" FROM )" + std::string(table) + " WHERE " +
         where + R"( GROUP BY "player_key" ORDER BY )" + order("") +
         R"( LIMIT ? OFFSET ?) AS "ranked" )"
         R"(LEFT JOIN "players" AS "player" ON "player"."player_key" = "ranked"."player_key" )"
         R"(ORDER BY )" +
         order(R"("ranked".)");
}

void BindLeaderboard(Statement& statement, const LeaderboardQuery& query) {
  switch (SourceOf(query)) {
    case Source::kMaps:
      if (!query.Month.empty()) {
        statement.Bind(query.Month + "-01").Bind(query.Month + "-31");
      } else {
        statement.Bind(DayOr(query.FromDay, "0000")).Bind(DayOr(query.ToDay, "9999"));
      }
      if (query.CaptureID) statement.Bind(*query.CaptureID);
      if (!query.Map.empty()) statement.Bind(query.Map);
      break;
    case Source::kDays:
      statement.Bind(DayOr(query.FromDay, "0000")).Bind(DayOr(query.ToDay, "9999"));
      break;
    case Source::kMonth:
      statement.Bind(query.Month);
      break;
    case Source::kAllTime:
      break;
  }
  if (!query.NameContains.empty()) statement.Bind(query.NameContains);
  const int64_t page = std::max<int64_t>(1, query.Page);
  statement.Bind(LeaderboardPage::kPlayersPerPage)
      .Bind((page - 1) * LeaderboardPage::kPlayersPerPage);
}

double Average(int64_t total, int64_t maps) {
  return maps == 0 ? 0 : static_cast<double>(total) / static_cast<double>(maps);
}

// Reads on one reader in one read transaction, so that all statements see
// the database at one moment.
template <typename Reads>
auto ReadTogether(platform::sqlite::ConnectionPool& pool, const Reads& reads)
    -> decltype(reads(std::declval<Connection&>())) {
  auto connection = TRY(pool.Acquire());
  Transaction snapshot = TRY(Transaction::Begin(*connection, Transaction::Kind::kRead));
  return reads(*connection);
}

Result<bool> ReadPlayerName(Connection& reader, PlayerProfile& player) {
  Statement statement =
      TRY(reader.Prepare(R"(SELECT "name" FROM "players" WHERE "player_key" = ?)"));
  statement.Bind(player.Key);
  if (!TRY(statement.Step())) return false;
  player.Name = statement.Text(0);
  TRY(Finish(statement));
  return true;
}

Result<> ReadTotals(Connection& reader, PlayerProfile& player) {
  Statement statement = TRY(reader.Prepare(
      R"(SELECT coalesce(sum("total"), 0), coalesce(sum("maps"), 0), coalesce(max("best"), 0), )"
      R"(max("last_seen") FROM "player_days" WHERE "player_key" = ?)"));
  statement.Bind(player.Key);
  if (TRY(statement.Step())) {
    player.Total = statement.Int64(0);
    player.Maps = statement.Int64(1);
    player.Best = statement.Int64(2);
    if (!statement.TextView(3).empty()) player.LastSeen = TRY(ParseTimeText(statement.TextView(3)));
  }
  return Finish(statement);
}

Result<> ReadNames(Connection& reader, PlayerProfile& player) {
  Statement statement = TRY(
      reader.Prepare(R"(SELECT "name" FROM "player_maps" WHERE "player_key" = ? GROUP BY "name" )"
                     R"(ORDER BY max("seen") DESC LIMIT ?)"));
  statement.Bind(player.Key).Bind(static_cast<int64_t>(PlayerProfile::kNamesShown));
  while (TRY(statement.Step())) player.Names.push_back(statement.Text(0));
  return {};
}

Result<> ReadCaptures(Connection& reader, PlayerProfile& player) {
  {
    Statement statement = TRY(reader.Prepare(
        R"(SELECT "mine"."capture_id", coalesce("capture"."name", ''), "total", "maps", "last", )"
        R"("captures" FROM (SELECT "capture_id", sum("score") AS "total", count(*) AS "maps", )"
        R"(max("start_time") AS "last", count(*) OVER () AS "captures" FROM "player_maps" )"
        R"(WHERE "player_key" = ? AND )" +
        std::string(kCounted) +
        R"( GROUP BY "capture_id" ORDER BY "last" DESC LIMIT ?) AS "mine" )"
        R"(LEFT JOIN "captures" AS "capture" ON "capture"."id" = "mine"."capture_id" )"
        R"(ORDER BY "last" DESC)"));
    statement.Bind(player.Key).Bind(static_cast<int64_t>(PlayerProfile::kCapturesShown));
    while (TRY(statement.Step())) {
      player.Captures.push_back({.CaptureID = statement.Int64(0),
                                 .CaptureName = statement.Text(1),
                                 .Total = statement.Int64(2),
                                 .Maps = statement.Int64(3),
                                 .LastMapStart = TRY(ParseTimeText(statement.TextView(4)))});
      player.CaptureCount = statement.Int64(5);
    }
  }
  for (PlayerCapture& capture : player.Captures) {
    Statement statement = TRY(reader.Prepare(
        R"(SELECT coalesce(sum("total" > ?), 0) + 1, count(*) FROM (SELECT sum("score") AS )"
        R"("total" FROM "player_maps" WHERE "capture_id" = ? AND )" +
        std::string(kCounted) + R"( GROUP BY "player_key"))"));
    statement.Bind(capture.Total).Bind(capture.CaptureID);
    if (TRY(statement.Step())) {
      capture.Rank = statement.Int64(0);
      capture.Players = statement.Int64(1);
    }
    TRY(Finish(statement));
  }
  return {};
}

Result<> ReadMapNames(Connection& reader, PlayerProfile& player) {
  Statement statement = TRY(
      reader.Prepare(R"(SELECT "map", count(*), sum("score"), max("score") FROM "player_maps" )"
                     R"(WHERE "player_key" = ? AND )" +
                     std::string(kCounted) + R"( GROUP BY "map" ORDER BY count(*) DESC, "map")"));
  statement.Bind(player.Key);
  while (TRY(statement.Step())) {
    player.MapNames.push_back({.Map = statement.Text(0),
                               .Maps = statement.Int64(1),
                               .Average = Average(statement.Int64(2), statement.Int64(1)),
                               .Best = statement.Int64(3)});
  }
  return {};
}

Result<> ReadRecentMaps(Connection& reader, PlayerProfile& player) {
  Statement statement = TRY(reader.Prepare(
      R"(SELECT "start_time", "map", "score" FROM "player_maps" WHERE "player_key" = ? AND )" +
      std::string(kCounted) + R"( ORDER BY "day" DESC, "start_time" DESC LIMIT ?)"));
  statement.Bind(player.Key).Bind(static_cast<int64_t>(PlayerProfile::kPointsShown));
  while (TRY(statement.Step())) {
    player.RecentMaps.push_back({.Start = TRY(ParseTimeText(statement.TextView(0))),
                                 .Map = statement.Text(1),
                                 .Score = statement.Int64(2)});
  }
  std::reverse(player.RecentMaps.begin(), player.RecentMaps.end());
  return {};
}

}  // namespace

PlayerStats::PlayerStats(std::string uri)
    : readers_(std::move(uri), std::max<size_t>(8, std::thread::hardware_concurrency())) {}

Result<LeaderboardPage> PlayerStats::Leaderboard(const LeaderboardQuery& query) {
  return ReadTogether(readers_, [&](Connection& reader) -> Result<LeaderboardPage> {
    Statement statement = TRY(reader.Prepare(LeaderboardSql(query)));
    BindLeaderboard(statement, query);
    LeaderboardPage page;
    const int64_t first_rank =
        (std::max<int64_t>(1, query.Page) - 1) * LeaderboardPage::kPlayersPerPage + 1;
    while (TRY(statement.Step())) {
      PlayerStanding standing{.Rank = first_rank + static_cast<int64_t>(page.Players.size()),
                              .Key = statement.Text(0),
                              .Name = statement.Text(1),
                              .Total = statement.Int64(2),
                              .Maps = statement.Int64(3),
                              .Average = Average(statement.Int64(2), statement.Int64(3)),
                              .Best = statement.Int64(4),
                              .LastSeen = TRY(ParseTimeText(statement.TextView(5)))};
      page.PlayerCount = statement.Int64(6);
      page.Players.push_back(std::move(standing));
    }
    return page;
  });
}

Result<PlayerProfile> PlayerStats::Player(const std::string& key) {
  return ReadTogether(readers_, [&](Connection& reader) -> Result<PlayerProfile> {
    PlayerProfile player{.Key = key};
    if (!TRY(ReadPlayerName(reader, player))) return Fail(Error::NotFound("player not found"));
    TRY(ReadTotals(reader, player));
    TRY(ReadNames(reader, player));
    TRY(ReadCaptures(reader, player));
    TRY(ReadMapNames(reader, player));
    TRY(ReadRecentMaps(reader, player));
    return player;
  });
}

}  // namespace models
