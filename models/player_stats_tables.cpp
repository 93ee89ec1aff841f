#include "models/player_stats_tables.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "models/player_name.h"
#include "models/text_value.h"

namespace models {
namespace {

using platform::Result;
using platform::sqlite::Connection;
using platform::sqlite::Statement;

constexpr std::string_view kCreatePlayerMaps =
    R"(CREATE TABLE IF NOT EXISTS "player_maps" ("mapscore_id" INTEGER NOT NULL, )"
    R"("player_key" VARCHAR NOT NULL, "name" VARCHAR NOT NULL, "score" INTEGER NOT NULL, )"
    R"("capture_id" INTEGER NOT NULL, "map" VARCHAR NOT NULL, "day" VARCHAR NOT NULL, )"
    R"("start_time" TIMESTAMP NOT NULL, "seen" TIMESTAMP NOT NULL, )"
    R"(PRIMARY KEY ("mapscore_id", "player_key")) WITHOUT ROWID)";

// A player's page reads his rows by player, a capture's ranks by capture, a
// leaderboard of one map by map and day; the plain leaderboard reads
// player_days by day, its primary key.
constexpr std::string_view kCreateOthers[] = {
    R"(CREATE INDEX IF NOT EXISTS "player_maps_by_player" ON "player_maps" ("player_key", "day"))",
    R"(CREATE INDEX IF NOT EXISTS "player_maps_by_capture" ON "player_maps" )"
    R"(("capture_id", "player_key"))",
    R"(CREATE INDEX IF NOT EXISTS "player_maps_by_map" ON "player_maps" ("map", "day"))",
    R"(CREATE TABLE IF NOT EXISTS "player_days" ("day" VARCHAR NOT NULL, )"
    R"("player_key" VARCHAR NOT NULL, "total" INTEGER NOT NULL, "maps" INTEGER NOT NULL, )"
    R"("best" INTEGER NOT NULL, "last_seen" TIMESTAMP NOT NULL, )"
    R"(PRIMARY KEY ("day", "player_key")) WITHOUT ROWID)",
    R"(CREATE INDEX IF NOT EXISTS "player_days_by_player" ON "player_days" ("player_key", "day"))",
    R"(CREATE TABLE IF NOT EXISTS "player_months" ("month" VARCHAR NOT NULL, )"
    R"("player_key" VARCHAR NOT NULL, "total" INTEGER NOT NULL, "maps" INTEGER NOT NULL, )"
    R"("best" INTEGER NOT NULL, "last_seen" TIMESTAMP NOT NULL, )"
    R"(PRIMARY KEY ("month", "player_key")) WITHOUT ROWID)",
    R"(CREATE INDEX IF NOT EXISTS "player_months_by_player" ON "player_months" )"
    R"(("player_key", "month"))",
    R"(CREATE TABLE IF NOT EXISTS "players" ("player_key" VARCHAR NOT NULL PRIMARY KEY, )"
    R"("name" VARCHAR NOT NULL, "total" INTEGER NOT NULL DEFAULT 0, )"
    R"("maps" INTEGER NOT NULL DEFAULT 0, "best" INTEGER NOT NULL DEFAULT 0, "last_seen" TIMESTAMP) )"
    R"(WITHOUT ROWID)",
};

// The sums of one level made again from the level below, for one player:
// his day from his map rows, his month from his days, his all-time line
// from his months. Each binds the player's key, then the day or month.
constexpr std::string_view kRedoDay =
    R"(INSERT INTO "player_days" ("day", "player_key", "total", "maps", "best", "last_seen") )"
    R"(SELECT "day", "player_key", sum("score"), count(*), max("score"), max("seen") )"
    R"(FROM "player_maps" WHERE "player_key" = ?1 AND "day" = ?2 AND "mapscore_id" NOT IN )"
    R"((SELECT "mapscore_id" FROM "excluded_maps") GROUP BY "day", "player_key" )"
    R"(ON CONFLICT ("day", "player_key") DO UPDATE SET "total" = EXCLUDED."total", )"
    R"("maps" = EXCLUDED."maps", "best" = EXCLUDED."best", "last_seen" = EXCLUDED."last_seen")";
constexpr std::string_view kRedoMonth =
    R"(INSERT INTO "player_months" ("month", "player_key", "total", "maps", "best", "last_seen") )"
    R"(SELECT substr("day", 1, 7), "player_key", sum("total"), sum("maps"), max("best"), )"
    R"(max("last_seen") FROM "player_days" WHERE "player_key" = ?1 AND "day" >= ?2 || '-01' )"
    R"(AND "day" <= ?2 || '-31' GROUP BY "player_key" )"
    R"(ON CONFLICT ("month", "player_key") DO UPDATE SET "total" = EXCLUDED."total", )"
    R"("maps" = EXCLUDED."maps", "best" = EXCLUDED."best", "last_seen" = EXCLUDED."last_seen")";
constexpr std::string_view kRedoPlayer =
    R"(UPDATE "players" SET ("total", "maps", "best", "last_seen") = (SELECT )"
    R"(coalesce(sum("total"), 0), coalesce(sum("maps"), 0), coalesce(max("best"), 0), )"
    R"(max("last_seen") FROM "player_months" WHERE "player_key" = ?1) WHERE "player_key" = ?1)";

// A score beyond this counts as this much on the players' pages, so that the
// sum of any number of rows a file can hold stays within 64 bits.
constexpr int64_t kScoreBound = 1'000'000'000'000;

// Scores read back per statement while the tables are filled from an older file.
constexpr int64_t kFillBatch = 20'000;

int64_t Bounded(int64_t score) { return std::clamp(score, -kScoreBound, kScoreBound); }

Result<> Run(Connection& connection, std::string_view sql) {
  Statement statement = TRY(connection.Prepare(sql));
  while (TRY(statement.Step())) {
  }
  return {};
}

Result<> Finish(Statement& statement) {
  while (TRY(statement.Step())) {
  }
  return {};
}

// What a player's row copies of its map score.
struct MapOfScore {
  int64_t capture_id = 0;
  std::string map;
  std::string start_time;
  std::string Day() const { return start_time.substr(0, 10); }
};

Result<std::optional<MapOfScore>> ReadMap(Connection& writer, int64_t mapScoreID) {
  Statement statement = TRY(writer.Prepare(
      R"(SELECT "capture_id", "map", "start_time" FROM "map_scores" WHERE "id" = ? AND )"
      R"(EXISTS (SELECT 1 FROM "captures" WHERE "captures"."id" = "map_scores"."capture_id"))"));
  statement.Bind(mapScoreID);
  std::optional<MapOfScore> map;
  if (TRY(statement.Step())) {
    map = MapOfScore{statement.Int64(0), statement.Text(1), statement.Text(2)};
  }
  TRY(Finish(statement));
  return map;
}

// Stores a player's row of a map score, last seen at `seen`.
Result<> PutPlayerMap(Connection& writer, int64_t mapScoreID, const std::string& name,
                      int64_t score, const MapOfScore& map, std::string_view seen) {
  Statement statement = TRY(writer.Prepare(
      R"(INSERT INTO "player_maps" ("mapscore_id", "player_key", "name", "score", "capture_id", )"
      R"("map", "day", "start_time", "seen") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) )"
      R"(ON CONFLICT ("mapscore_id", "player_key") DO UPDATE SET "name" = EXCLUDED."name", )"
      R"("score" = EXCLUDED."score", "seen" = EXCLUDED."seen")"));
  statement.Bind(mapScoreID)
      .Bind(PlayerKey(name))
      .Bind(name)
      .Bind(Bounded(score))
      .Bind(map.capture_id)
      .Bind(map.map)
      .Bind(map.Day())
      .Bind(map.start_time)
      .Bind(seen);
  return Finish(statement);
}

Result<> DropPlayerMap(Connection& writer, int64_t mapScoreID, const std::string& key) {
  Statement statement = TRY(
      writer.Prepare(R"(DELETE FROM "player_maps" WHERE "mapscore_id" = ? AND "player_key" = ?)"));
  statement.Bind(mapScoreID).Bind(key);
  return Finish(statement);
}

// What a row of the player's may have left behind: a day or month of his
// without any row that counts. Each binds the player's key, then the day or
// month.
constexpr std::string_view kDropEmptyDay =
    R"(DELETE FROM "player_days" WHERE "player_key" = ? AND "day" = ? AND NOT EXISTS )"
    R"((SELECT 1 FROM "player_maps" WHERE "player_maps"."player_key" = "player_days"."player_key" )"
    R"(AND "player_maps"."day" = "player_days"."day" AND )"
    R"("mapscore_id" NOT IN (SELECT "mapscore_id" FROM "excluded_maps")))";
constexpr std::string_view kDropEmptyMonth =
    R"(DELETE FROM "player_months" WHERE "player_key" = ? AND "month" = ? AND NOT EXISTS )"
    R"((SELECT 1 FROM "player_days" WHERE "player_days"."player_key" = )"
    R"("player_months"."player_key" AND substr("player_days"."day", 1, 7) = )"
    R"("player_months"."month"))";

// Runs `sql` bound to the player's key and a day or month.
Result<> RunForPeriod(Connection& writer, std::string_view sql, const std::string& key,
                      const std::string& period) {
  Statement statement = TRY(writer.Prepare(sql));
  statement.Bind(key).Bind(period);
  return Finish(statement);
}

// Makes the player's sums of `day` or `month` again from the level below.
// `dropped` says that a row of his may have gone, which may leave the day or
// month without any.
Result<> RedoDay(Connection& writer, const std::string& key, const std::string& day, bool dropped) {
  if (dropped) TRY(RunForPeriod(writer, kDropEmptyDay, key, day));
  return RunForPeriod(writer, kRedoDay, key, day);
}

Result<> RedoMonth(Connection& writer, const std::string& key, const std::string& month,
                   bool dropped) {
  if (dropped) TRY(RunForPeriod(writer, kDropEmptyMonth, key, month));
  return RunForPeriod(writer, kRedoMonth, key, month);
}

Result<> RedoPlayer(Connection& writer, const std::string& key) {
  Statement statement = TRY(writer.Prepare(kRedoPlayer));
  statement.Bind(key);
  return Finish(statement);
}

// Makes the player's sums of `day`, its month and all time again from his
// rows of maps that count.
Result<> RedoSums(Connection& writer, const std::string& day, const std::string& key,
                  bool dropped) {
  TRY(RedoDay(writer, key, day, dropped));
  TRY(RedoMonth(writer, key, day.substr(0, 7), dropped));
  return RedoPlayer(writer, key);
}

Result<> PutPlayerName(Connection& writer, const std::string& name) {
  Statement statement =
      TRY(writer.Prepare(R"(INSERT INTO "players" ("player_key", "name") VALUES (?, ?) )"
                         R"(ON CONFLICT ("player_key") DO UPDATE SET "name" = EXCLUDED."name")"));
  statement.Bind(PlayerKey(name)).Bind(name);
  return Finish(statement);
}

// A score row of an older file, with what its player's row needs.
struct StoredScore {
  int64_t rowid = 0;
  std::string name;
  int64_t mapscore_id = 0;
  int64_t score = 0;
  MapOfScore map;
  std::string seen;
};

// The counted scores after rowid `after`, oldest first, at most kFillBatch,
// of captures that still exist. A capture's id is its rowid; the rowid is
// read, so that a file whose "captures" is another program's table still
// opens.
Result<std::vector<StoredScore>> ReadScoresAfter(Connection& writer, int64_t after) {
  Statement statement = TRY(writer.Prepare(
      R"(SELECT "score"."rowid", "score"."name", "score"."mapscore_id", "score"."score", )"
      R"("map"."capture_id", "map"."map", "map"."start_time", )"
      R"(coalesce("clock"."last_seen", "map"."start_time") FROM "scores" AS "score" )"
      R"(JOIN "map_scores" AS "map" ON "map"."id" = "score"."mapscore_id" )"
      R"(LEFT JOIN "map_clocks" AS "clock" ON "clock"."mapscore_id" = "score"."mapscore_id" )"
      R"(WHERE "score"."rowid" > ? AND "score"."ping" > 0 AND "map"."capture_id" IN )"
      R"((SELECT "rowid" FROM "captures") ORDER BY "score"."rowid" LIMIT ?)"));
  statement.Bind(after).Bind(kFillBatch);
  std::vector<StoredScore> rows;
  while (TRY(statement.Step())) {
    rows.push_back({.rowid = statement.Int64(0),
                    .name = statement.Text(1),
                    .mapscore_id = statement.Int64(2),
                    .score = statement.Int64(3),
                    .map = {statement.Int64(4), statement.Text(5), statement.Text(6)},
                    .seen = statement.Text(7)});
  }
  return rows;
}

// Fills the tables from the scores already stored; later rows of one player
// on one map (an older colour of his name) give way to later ones.
Result<> FillFromScores(Connection& writer) {
  int64_t after = 0;
  while (true) {
    const std::vector<StoredScore> rows = TRY(ReadScoresAfter(writer, after));
    if (rows.empty()) break;
    for (const StoredScore& row : rows) {
      TRY(PutPlayerMap(writer, row.mapscore_id, row.name, row.score, row.map, row.seen));
    }
    after = rows.back().rowid;
  }
  TRY(Run(
      writer,
      R"(INSERT INTO "player_days" ("day", "player_key", "total", "maps", "best", "last_seen") )"
      R"(SELECT "day", "player_key", sum("score"), count(*), max("score"), max("seen") )"
      R"(FROM "player_maps" WHERE "mapscore_id" NOT IN )"
      R"((SELECT "mapscore_id" FROM "excluded_maps") GROUP BY "day", "player_key")"));
  TRY(Run(writer,
          R"(INSERT INTO "player_months" ("month", "player_key", "total", "maps", "best", )"
          R"("last_seen") SELECT substr("day", 1, 7), "player_key", sum("total"), sum("maps"), )"
          R"(max("best"), max("last_seen") FROM "player_days" GROUP BY 1, "player_key")"));
  // With max(), SQLite takes the bare column from the row that has the maximum.
  TRY(Run(
      writer,
      R"(INSERT INTO "players" ("player_key", "name") SELECT "player_key", "name" FROM )"
      R"((SELECT "player_key", "name", max("seen") FROM "player_maps" GROUP BY "player_key"))"));
  return Run(writer,
             R"(UPDATE "players" SET ("total", "maps", "best", "last_seen") = (SELECT "total", )"
             R"("maps", "best", "last_seen" FROM (SELECT "player_key", sum("total") AS "total", )"
             R"(sum("maps") AS "maps", max("best") AS "best", max("last_seen") AS "last_seen" )"
             R"(FROM "player_months" GROUP BY "player_key") AS "sums" )"
             R"(WHERE "sums"."player_key" = "players"."player_key"))");
}

Result<bool> TableExists(Connection& writer, std::string_view table) {
  Statement statement =
      TRY(writer.Prepare(R"(SELECT 1 FROM "sqlite_master" WHERE "type" = 'table' AND "name" = ?)"));
  statement.Bind(table);
  const bool exists = TRY(statement.Step());
  TRY(Finish(statement));
  return exists;
}

}  // namespace

Result<> CreatePlayerTables(Connection& writer) {
  const bool existed = TRY(TableExists(writer, "player_maps"));
  TRY(Run(writer, kCreatePlayerMaps));
  for (std::string_view sql : kCreateOthers) TRY(Run(writer, sql));
  if (existed) return {};
  return FillFromScores(writer);
}

namespace {

// A row whose score and name stay as they were is written again only when
// its "seen" is older than this, so that a poll where no score changed
// writes next to nothing, and "last seen" runs at most this much behind.
constexpr std::string_view kSeenRefresh = "-60 seconds";

// The time of this write as "seen" keeps it, and the oldest "seen" that a
// row may keep without being written again.
struct SeenClock {
  std::string now;
  std::string fresh_since;
};

Result<SeenClock> ReadSeenClock(Connection& writer) {
  Statement statement = TRY(writer.Prepare(R"(SELECT strftime('%Y-%m-%d %H:%M:%f+00:00', 'now'), )"
                                           R"(strftime('%Y-%m-%d %H:%M:%f+00:00', 'now', ?))"));
  statement.Bind(kSeenRefresh);
  TRY(statement.Step());
  SeenClock clock{statement.Text(0), statement.Text(1)};
  TRY(Finish(statement));
  return clock;
}

// A counted player's row of a map score as it was before this write.
struct RowBefore {
  int64_t score = 0;
  std::string name;
  std::string seen;
};

// What a poll changes of one player's row of a map score.
struct Change {
  const Score* score;
  std::string name;  // as stored
  std::string key;
  std::optional<int64_t> before;  // his counted score before, none for a new row
};

// Each counted player's row before this write, by key.
Result<std::unordered_map<std::string, RowBefore>> RowsBefore(Connection& writer,
                                                              int64_t mapScoreID) {
  Statement statement = TRY(writer.Prepare(
      R"(SELECT "player_key", "score", "name", "seen" FROM "player_maps" WHERE "mapscore_id" = ?)"));
  statement.Bind(mapScoreID);
  std::unordered_map<std::string, RowBefore> before;
  while (TRY(statement.Step())) {
    before.emplace(statement.Text(0),
                   RowBefore{statement.Int64(1), statement.Text(2), statement.Text(3)});
  }
  return before;
}

Result<bool> IsLeftOut(Connection& writer, int64_t mapScoreID) {
  Statement statement =
      TRY(writer.Prepare(R"(SELECT 1 FROM "excluded_maps" WHERE "mapscore_id" = ?)"));
  statement.Bind(mapScoreID);
  const bool left_out = TRY(statement.Step());
  TRY(Finish(statement));
  return left_out;
}

// A sums table as a poll adds to it: `add` takes a new row of a player (it
// may be his first on that day, month or at all); `grow` one that he had
// already, whose sums exist as long as the row counts. Both bind the score's
// growth, the score (for the best), the time seen, then the day, month or
// latest name, and the player's key.
struct SumsTable {
  std::string_view add;
  std::string_view grow;
};

constexpr SumsTable kDaySums{
    R"(INSERT INTO "player_days" ("total", "maps", "best", "last_seen", "day", "player_key") )"
    R"(VALUES (?1, 1, ?2, ?3, ?4, ?5) ON CONFLICT DO UPDATE SET "total" = "total" + ?1, )"
    R"("maps" = "maps" + 1, "best" = max("best", ?2), "last_seen" = ?3)",
    R"(UPDATE "player_days" SET "total" = "total" + ?1, "best" = max("best", ?2), )"
    R"("last_seen" = ?3 WHERE "day" = ?4 AND "player_key" = ?5)"};
constexpr SumsTable kMonthSums{
    R"(INSERT INTO "player_months" ("total", "maps", "best", "last_seen", "month", "player_key") )"
    R"(VALUES (?1, 1, ?2, ?3, ?4, ?5) ON CONFLICT DO UPDATE SET "total" = "total" + ?1, )"
    R"("maps" = "maps" + 1, "best" = max("best", ?2), "last_seen" = ?3)",
    R"(UPDATE "player_months" SET "total" = "total" + ?1, "best" = max("best", ?2), )"
    R"("last_seen" = ?3 WHERE "month" = ?4 AND "player_key" = ?5)"};
constexpr SumsTable kPlayerSums{
    R"(INSERT INTO "players" ("total", "maps", "best", "last_seen", "name", "player_key") )"
    R"(VALUES (?1, 1, ?2, ?3, ?4, ?5) ON CONFLICT DO UPDATE SET "total" = "total" + ?1, )"
    R"("maps" = "maps" + 1, "best" = max("best", ?2), "last_seen" = ?3, "name" = ?4)",
    R"(UPDATE "players" SET "total" = "total" + ?1, "best" = max("best", ?2), )"
    R"("last_seen" = ?3, "name" = ?4 WHERE "player_key" = ?5)"};

// Adds what each change adds to the sums of its player's day, month and all
// time: the score's growth to the total, a new row to the maps, and the
// score to the best if higher. A score that fell may have been a best; those
// go through RedoSums instead. Each statement is prepared once, whatever the
// number of changes.
Result<> AddChanges(Connection& writer, std::span<const Change> changes, const MapOfScore& map,
                    const std::string& seen) {
  const std::string day = map.Day();
  const std::string month = day.substr(0, 7);
  for (const Change& change : changes) {
    const int64_t score = Bounded(change.score->Points);
    for (const auto& [table, first] : {std::pair{kDaySums, std::string_view(day)},
                                       std::pair{kMonthSums, std::string_view(month)},
                                       std::pair{kPlayerSums, std::string_view(change.name)}}) {
      Statement statement = TRY(writer.Prepare(change.before ? table.grow : table.add));
      statement.Bind(score - change.before.value_or(0))
          .Bind(score)
          .Bind(seen)
          .Bind(first)
          .Bind(change.key);
      TRY(Finish(statement));
    }
  }
  return {};
}

// Stores the rows of the counted `changes` of one map score, seen at `seen`.
Result<> PutCounted(Connection& writer, std::span<const Change> changes, const MapOfScore& map,
                    const std::string& seen) {
  const std::string day = map.Day();
  for (const Change& change : changes) {
    if (change.before) {
      Statement statement =
          TRY(writer.Prepare(R"(UPDATE "player_maps" SET "name" = ?, "score" = ?, "seen" = ? )"
                             R"(WHERE "mapscore_id" = ? AND "player_key" = ?)"));
      statement.Bind(change.name)
          .Bind(Bounded(change.score->Points))
          .Bind(seen)
          .Bind(change.score->MapScoreID)
          .Bind(change.key);
      TRY(Finish(statement));
      continue;
    }
    Statement statement = TRY(writer.Prepare(
        R"(INSERT INTO "player_maps" ("mapscore_id", "player_key", "name", "score", "capture_id", )"
        R"("map", "day", "start_time", "seen") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?))"));
    statement.Bind(change.score->MapScoreID)
        .Bind(change.key)
        .Bind(change.name)
        .Bind(Bounded(change.score->Points))
        .Bind(map.capture_id)
        .Bind(map.map)
        .Bind(day)
        .Bind(map.start_time)
        .Bind(seen);
    TRY(Finish(statement));
  }
  return {};
}

}  // namespace

Result<> FollowScores(Connection& writer, const std::vector<Score>& scores) {
  // Map score by map score, in the order they come (a poll writes one); of
  // two rows of one player, the later, as the tables take it.
  std::vector<int64_t> order;
  std::unordered_map<int64_t, std::map<std::string, const Score*>> of_map;
  for (const Score& score : scores) {
    auto [it, is_new] = of_map.try_emplace(score.MapScoreID);
    if (is_new) order.push_back(score.MapScoreID);
    it->second.insert_or_assign(PlayerKey(TextValue(score.Name)), &score);
  }
  const SeenClock clock = TRY(ReadSeenClock(writer));
  for (int64_t id : order) {
    const std::optional<MapOfScore> map = TRY(ReadMap(writer, id));
    if (!map) continue;
    const std::unordered_map<std::string, RowBefore> before = TRY(RowsBefore(writer, id));
    std::vector<Change> counted;
    std::vector<std::string> redo;  // players whose sums are made again
    for (const auto& [key, score] : of_map[id]) {
      auto was = before.find(key);
      Change change{
          .score = score,
          .name = TextValue(score->Name),
          .key = key,
          .before = was == before.end() ? std::nullopt : std::optional(was->second.score)};
      if (score->Ping <= 0) {
        if (change.before) {
          TRY(DropPlayerMap(writer, id, key));
          redo.push_back(key);
        }
        continue;
      }
      const int64_t points = Bounded(score->Points);
      if (change.before && points == *change.before && change.name == was->second.name &&
          was->second.seen >= clock.fresh_since) {
        continue;  // nothing to write
      }
      if (change.before && points < *change.before) redo.push_back(key);
      counted.push_back(std::move(change));
    }
    TRY(PutCounted(writer, counted, *map, clock.now));
    if (TRY(IsLeftOut(writer, id))) continue;  // counted again, FollowExclusion adds them
    std::erase_if(counted, [&](const Change& change) {
      return std::find(redo.begin(), redo.end(), change.key) != redo.end();
    });
    TRY(AddChanges(writer, counted, *map, clock.now));
    for (const std::string& key : redo) {
      const Score& score = *of_map[id][key];
      if (score.Ping > 0) TRY(PutPlayerName(writer, TextValue(score.Name)));
      TRY(RedoSums(writer, map->Day(), key, true));
    }
  }
  return {};
}

Result<> FollowRename(Connection& writer, int64_t mapScoreID, const std::string& from,
                      const std::string& to) {
  const std::optional<MapOfScore> map = TRY(ReadMap(writer, mapScoreID));
  if (!map) return {};
  const std::string stored_to = TextValue(to);
  const std::string from_key = PlayerKey(TextValue(from));
  const std::string to_key = PlayerKey(stored_to);
  {
    Statement statement =
        TRY(writer.Prepare(R"(UPDATE OR REPLACE "player_maps" SET "player_key" = ?, "name" = ? )"
                           R"(WHERE "mapscore_id" = ? AND "player_key" = ? AND "name" = ?)"));
    statement.Bind(to_key).Bind(stored_to).Bind(mapScoreID).Bind(from_key).Bind(TextValue(from));
    TRY(Finish(statement));
  }
  if (from_key == to_key) return {};
  TRY(PutPlayerName(writer, stored_to));
  TRY(RedoSums(writer, map->Day(), from_key, true));
  return RedoSums(writer, map->Day(), to_key, false);
}

Result<> FollowExclusion(Connection& writer, int64_t mapScoreID) {
  std::vector<std::pair<std::string, std::string>> days;
  {
    Statement statement = TRY(
        writer.Prepare(R"(SELECT "day", "player_key" FROM "player_maps" WHERE "mapscore_id" = ?)"));
    statement.Bind(mapScoreID);
    while (TRY(statement.Step())) days.emplace_back(statement.Text(0), statement.Text(1));
  }
  for (const auto& [day, key] : days) TRY(RedoSums(writer, day, key, true));
  return {};
}

Result<> FollowCaptureDelete(Connection& writer, int64_t captureID) {
  std::set<std::pair<std::string, std::string>> days;  // player, day
  {
    Statement statement = TRY(writer.Prepare(
        R"(SELECT DISTINCT "player_key", "day" FROM "player_maps" WHERE "capture_id" = ?)"));
    statement.Bind(captureID);
    while (TRY(statement.Step())) days.emplace(statement.Text(0), statement.Text(1));
  }
  {
    Statement statement =
        TRY(writer.Prepare(R"(DELETE FROM "player_maps" WHERE "capture_id" = ?)"));
    statement.Bind(captureID);
    TRY(Finish(statement));
  }
  std::set<std::pair<std::string, std::string>> months;  // player, month
  for (const auto& [key, day] : days) {
    TRY(RedoDay(writer, key, day, true));
    months.emplace(key, day.substr(0, 7));
  }
  std::set<std::string> keys;
  for (const auto& [key, month] : months) {
    TRY(RedoMonth(writer, key, month, true));
    keys.insert(key);
  }
  for (const std::string& key : keys) {
    TRY(RedoPlayer(writer, key));
    // A player without a row left is no longer known at all.
    Statement statement = TRY(writer.Prepare(
        R"(DELETE FROM "players" WHERE "player_key" = ? AND NOT EXISTS )"
        R"((SELECT 1 FROM "player_maps" WHERE "player_maps"."player_key" = "players"."player_key"))"));
    statement.Bind(key);
    TRY(Finish(statement));
  }
  return {};
}

}  // namespace models
