#include "models/sqlite_persistence.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>

#include "models/notification_store.h"
#include "models/player_stats_tables.h"
#include "models/text_value.h"
#include "models/time_text.h"
#include "platform/sqlite/run_on_writer.h"
#include "platform/sqlite/transaction.h"

namespace models {
namespace {

using platform::Fail;
using platform::sqlite::Connection;
using platform::sqlite::RunOnWriter;
using platform::sqlite::Statement;
using platform::sqlite::Transaction;

constexpr std::string_view kCreateTables[] = {
    R"(CREATE TABLE IF NOT EXISTS "captures" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, )"
    R"("host" VARCHAR NOT NULL, "port" VARCHAR NOT NULL, "name" VARCHAR NOT NULL, )"
    R"("active" BOOLEAN NOT NULL, "start" TIMESTAMP NOT NULL DEFAULT current_timestamp, )"
    R"(UNIQUE ("name")))",
    R"(CREATE TABLE IF NOT EXISTS "map_scores" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, )"
    R"("capture_id" INTEGER, "start_time" TIMESTAMP NOT NULL, "map" VARCHAR NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "scores" ("name" VARCHAR NOT NULL, "mapscore_id" INTEGER NOT NULL, )"
    R"("score" INTEGER, "ping" INTEGER, PRIMARY KEY ("name", "mapscore_id")))",
};

// The page reads a capture's map scores and their scores, and the scanner its
// latest map score, by these columns. Rows of one key come in id order, so the
// lists keep the order of creation.
constexpr std::string_view kCreateIndexes[] = {
    R"(CREATE INDEX IF NOT EXISTS "map_scores_by_capture" ON "map_scores" ("capture_id"))",
    R"(CREATE INDEX IF NOT EXISTS "scores_by_map_score" ON "scores" ("mapscore_id"))",
};

// What the scanner keeps of each map's clock (models/map_clock.h). A table
// beside the three rather than columns in them, so that a file stays one that
// a build without it opens and uses.
constexpr std::string_view kCreateMapClocks[] = {
    R"(CREATE TABLE IF NOT EXISTS "map_clocks" ("mapscore_id" INTEGER NOT NULL PRIMARY KEY, )"
    R"("announced" VARCHAR NOT NULL, "server_offset" INTEGER, "last_seen" TIMESTAMP NOT NULL))",
};

// When each map was first seen, written once as its map score is made: a
// table of its own, since "map_clocks" is as older builds made it.
constexpr std::string_view kCreateMapFirstSeen[] = {
    R"(CREATE TABLE IF NOT EXISTS "map_first_seen" ("mapscore_id" INTEGER NOT NULL PRIMARY KEY, )"
    R"("first_seen" TIMESTAMP NOT NULL))",
};

// How captures end lives beside the three tables, so that a file made by an
// older build gains it and a file made here still opens there.
constexpr std::string_view kCreateCaptureEnds[] = {
    R"(CREATE TABLE IF NOT EXISTS "capture_ends" ("capture_id" INTEGER NOT NULL PRIMARY KEY, )"
    R"("ended_at" TIMESTAMP, "end_after_maps" INTEGER))",
};

// Each map score's game type, and the map scores the operator left out of the
// totals: tables beside the three, as the clocks are.
constexpr std::string_view kCreateMapDetails[] = {
    R"(CREATE TABLE IF NOT EXISTS "map_game_types" ("mapscore_id" INTEGER NOT NULL PRIMARY KEY, )"
    R"("game_type" VARCHAR NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS "excluded_maps" ("mapscore_id" INTEGER NOT NULL PRIMARY KEY))",
};

constexpr std::string_view kSelectCaptures =
    R"(SELECT "capture"."id", "capture"."host", "capture"."port", "capture"."name", )"
    R"("capture"."active", "capture"."start" FROM "captures" AS "capture")";
constexpr std::string_view kSelectMapScores =
    R"(SELECT "map_score"."id", "map_score"."capture_id", "map_score"."start_time", )"
    R"("map_score"."map" FROM "map_scores" AS "map_score")";
// kSelectMapScores with each map score's game type and whether it is left out.
constexpr std::string_view kSelectMapScoreDetails =
    R"(SELECT "map_score"."id", "map_score"."capture_id", "map_score"."start_time", )"
    R"("map_score"."map", coalesce("game_type"."game_type", ''), )"
    R"("excluded"."mapscore_id" IS NOT NULL FROM "map_scores" AS "map_score" )"
    R"(LEFT JOIN "map_game_types" AS "game_type" ON "game_type"."mapscore_id" = "map_score"."id" )"
    R"(LEFT JOIN "excluded_maps" AS "excluded" ON "excluded"."mapscore_id" = "map_score"."id")";
// How many of a capture's map scores count: those not left out.
constexpr std::string_view kCountedMaps =
    R"((SELECT count(*) FROM "map_scores" AS "counted" WHERE "counted"."capture_id" = )"
    R"("capture"."id" AND "counted"."id" NOT IN (SELECT "mapscore_id" FROM "excluded_maps")))";
constexpr std::string_view kSelectScores =
    R"(SELECT "score"."name", "score"."mapscore_id", "score"."score", "score"."ping" )"
    R"(FROM "scores" AS "score")";

// "?, ?, ?" with `count` placeholders.
std::string Placeholders(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += i == 0 ? "?" : ", ?";
  return text;
}

// Runs the statement to its end, past any rows not read, so that its change is
// committed and every error seen before the statement is given back.
Result<> Finish(Statement& statement) {
  while (TRY(statement.Step())) {
  }
  return {};
}

// An id of 0 belongs to no stored record; it is bound as NULL, which matches nothing.
void BindId(Statement& statement, int64_t id) {
  if (id == 0) {
    statement.BindNull();
  } else {
    statement.Bind(id);
  }
}

// A row that another program wrote may hold a start that is no time text;
// the error names the row, so that it can be found and mended.
Result<Capture> ReadCapture(const Statement& row) {
  Capture capture;
  capture.ID = row.Int64(0);
  capture.Host = row.Text(1);
  capture.Port = row.Text(2);
  capture.Name = row.Text(3);
  capture.Active = row.Int64(4) != 0;
  Result<TimePoint> start = ParseTimeText(row.TextView(5));
  if (!start) return Fail(start.error().Wrapped(fmt::format("capture {}", capture.ID)));
  capture.Start = *start;
  return capture;
}

Result<MapScore> ReadMapScore(const Statement& row) {
  MapScore mapScore;
  mapScore.ID = row.Int64(0);
  mapScore.CaptureID = row.Int64(1);
  mapScore.StartTime = TRY(ParseTimeText(row.TextView(2)));
  mapScore.Map = row.Text(3);
  return mapScore;
}

// A time column that may be NULL (read as the empty text).
Result<std::optional<TimePoint>> ReadOptionalTime(const Statement& row, int column) {
  const std::string text = row.Text(column);
  if (text.empty()) return std::nullopt;
  return TRY(ParseTimeText(text));
}

// A row of kSelectMapScoreDetails.
Result<MapScore> ReadMapScoreDetails(const Statement& row) {
  MapScore mapScore = TRY(ReadMapScore(row));
  mapScore.GameType = row.Text(4);
  mapScore.Excluded = row.Int64(5) != 0;
  return mapScore;
}

Score ReadScore(const Statement& row) {
  return Score{.Name = row.Text(0),
               .MapScoreID = row.Int64(1),
               .Points = row.Int64(2),
               .Ping = row.Int64(3)};
}

// One column of an insert. A column that is left out gets the database's
// value (the next id, or the column's default), which comes back through
// RETURNING and is handed to `read_back`.
struct InsertColumn {
  std::string_view name;
  std::variant<int64_t, std::string> value;
  bool left_out = false;
  std::function<Result<>(const Statement&, int column)> read_back = nullptr;
};

// The id column of a record whose id is `id`: left out while it is 0, and
// then set to the id that the database gives the new row.
InsertColumn IdColumn(int64_t& id) {
  return {"id", id, id == 0, [&id](const Statement& row, int column) -> Result<> {
            id = row.Int64(column);
            return {};
          }};
}

// The insert of one row with the given columns, in the table's order, with
// the given values bound.
Result<Statement> PrepareInsert(Connection& connection, std::string_view table,
                                std::span<const InsertColumn> columns) {
  std::string named, returning;
  size_t given = 0;
  for (const InsertColumn& column : columns) {
    std::string& list = column.left_out ? returning : named;
    list += list.empty() ? "\"" : ", \"";
    list += column.name;
    list += '"';
    given += !column.left_out;
  }
  std::string sql = "INSERT INTO \"" + std::string(table) + "\" (" + named + ") VALUES (" +
                    Placeholders(given) + ")";
  if (!returning.empty()) sql += " RETURNING " + returning;

  Statement statement = TRY(connection.Prepare(sql));
  for (const InsertColumn& column : columns) {
    if (!column.left_out)
      std::visit([&](const auto& value) { statement.Bind(value); }, column.value);
  }
  return statement;
}

// Runs an insert made by PrepareInsert and hands the returned values of the
// columns left out to their read_back.
Result<> RunInsert(Statement& statement, std::span<const InsertColumn> columns) {
  if (TRY(statement.Step())) {
    int returned = 0;
    for (const InsertColumn& column : columns) {
      if (column.left_out) TRY(column.read_back(statement, returned++));
    }
  }
  return Finish(statement);  // the row is committed when the statement finishes
}

}  // namespace

size_t SQLitePersistence::Connections() {
  return std::max<size_t>(8, std::thread::hardware_concurrency());
}

Result<> SQLitePersistence::CreateTables() {
  return RunOnWriter(db_, [](Connection& connection) -> Result<> {
    for (std::span<const std::string_view> statements :
         {std::span<const std::string_view>(kCreateTables),
          std::span<const std::string_view>(kCreateIndexes),
          std::span<const std::string_view>(kCreateMapClocks),
          std::span<const std::string_view>(kCreateCaptureEnds),
          std::span<const std::string_view>(kCreateMapDetails),
          std::span<const std::string_view>(kCreateMapFirstSeen)}) {
      for (std::string_view sql : statements) {
        Statement statement = TRY(connection.Prepare(sql));
        TRY(Finish(statement));
      }
    }
    TRY(CreateNotificationTables(connection));
    return CreatePlayerTables(connection);
  });
}

Result<> SQLitePersistence::CreateCapture(Capture& capture) {
  int64_t id = capture.ID;
  TimePoint start = capture.Start;
  const std::string start_text = TRY(TimeText(capture.Start));
  const InsertColumn columns[] = {
      IdColumn(id),
      {"host", TextValue(capture.Host)},
      {"port", TextValue(capture.Port)},
      {"name", TextValue(capture.Name)},
      {"active", int64_t{capture.Active ? 1 : 0}},
      {"start", start_text, capture.Start.IsZero(),
       [&](const Statement& row, int column) -> Result<> {
         start = TRY(ParseTimeText(row.TextView(column)));
         return {};
       }},
  };
  TRY(RunOnWriter(db_, [&](Connection& connection) -> Result<> {
    Statement statement = TRY(PrepareInsert(connection, "captures", columns));
    Result<> inserted = RunInsert(statement, columns);
    // The name is the one UNIQUE constraint of the table (the id is its primary key).
    if (!inserted && statement.FailedOnUniqueConstraint()) {
      return Fail(Error::NameTaken(inserted.error().message()));
    }
    return inserted;
  }));
  capture.ID = id;
  capture.Start = start;
  return {};
}

Result<> SQLitePersistence::CreateMapScore(MapScore& mapScore) {
  int64_t id = mapScore.ID;
  const std::string startTimeText = TRY(TimeText(mapScore.StartTime));
  const InsertColumn columns[] = {
      IdColumn(id),
      {"capture_id", mapScore.CaptureID},
      {"start_time", startTimeText},
      {"map", TextValue(mapScore.Map)},
  };
  TRY(RunOnWriter(db_, [&](Connection& connection) -> Result<> {
    Statement statement = TRY(PrepareInsert(connection, "map_scores", columns));
    TRY(RunInsert(statement, columns));
    if (mapScore.GameType.empty()) return {};
    Statement game_type = TRY(connection.Prepare(
        R"(INSERT OR REPLACE INTO "map_game_types" ("mapscore_id", "game_type") VALUES (?, ?))"));
    game_type.Bind(id).Bind(TextValue(mapScore.GameType));
    return Finish(game_type);
  }));
  mapScore.ID = id;
  return {};
}

Result<> SQLitePersistence::CreateOrUpdateScores(const std::vector<Score>& scores) {
  if (scores.empty()) return Fail(Error::Other("cannot insert an empty list of scores"));

  std::string sql =
      R"(INSERT INTO "scores" AS "score" ("name", "mapscore_id", "score", "ping") VALUES )";
  for (size_t i = 0; i < scores.size(); ++i) sql += i == 0 ? "(?, ?, ?, ?)" : ", (?, ?, ?, ?)";
  sql += R"( ON CONFLICT (name, mapscore_id) DO UPDATE SET "score" = EXCLUDED."score", )"
         R"("ping" = EXCLUDED."ping")";

  return RunOnWriter(db_, [&](Connection& connection) -> Result<> {
    {
      Statement statement = TRY(connection.Prepare(sql));
      for (const Score& score : scores) {
        statement.Bind(TextValue(score.Name))
            .Bind(score.MapScoreID)
            .Bind(score.Points)
            .Bind(score.Ping);
      }
      TRY(Finish(statement));
    }  // one statement of a connection at a time
    return FollowScores(connection, scores);
  });
}

Result<> SQLitePersistence::RenameScore(int64_t mapScoreID, const std::string& from,
                                        const std::string& to) {
  return RunOnWriter(db_, [&](Connection& connection) -> Result<> {
    {
      // An update keeps the row's id, and with it its place in the list.
      Statement statement = TRY(connection.Prepare(
          R"(UPDATE OR REPLACE "scores" SET "name" = ? WHERE ("mapscore_id" = ? AND "name" = ?))"));
      statement.Bind(TextValue(to)).Bind(mapScoreID).Bind(TextValue(from));
      TRY(Finish(statement));
    }
    return FollowRename(connection, mapScoreID, from, to);
  });
}

Result<std::vector<Score>> SQLitePersistence::GetScores(int64_t mapScoreID) {
  auto connection = TRY(db_.Acquire());
  static const std::string sql =
      std::string(kSelectScores) + R"( WHERE ("score"."mapscore_id" = ?) ORDER BY "score"."rowid")";
  Statement statement = TRY(connection->Prepare(sql));
  statement.Bind(mapScoreID);
  std::vector<Score> scores;
  while (TRY(statement.Step())) scores.push_back(ReadScore(statement));
  return scores;
}

Result<> SQLitePersistence::SetMapExcluded(int64_t captureID, int64_t mapScoreID, bool excluded) {
  return RunOnWriter(db_, [&](Connection& connection) -> Result<> {
    {
      Statement owner = TRY(connection.Prepare(
          R"(SELECT 1 FROM "map_scores" WHERE ("id" = ? AND "capture_id" = ?) AND EXISTS )"
          R"((SELECT 1 FROM "captures" WHERE "id" = ?))"));
      BindId(owner, mapScoreID);
      owner.Bind(captureID).Bind(captureID);
      if (!TRY(owner.Step())) return Fail(Error::NotFound("map score not found"));
      TRY(Finish(owner));
    }
    {
      Statement statement = TRY(connection.Prepare(
          excluded ? R"(INSERT OR IGNORE INTO "excluded_maps" ("mapscore_id") VALUES (?))"
                   : R"(DELETE FROM "excluded_maps" WHERE ("mapscore_id" = ?))"));
      statement.Bind(mapScoreID);
      TRY(Finish(statement));
    }
    return FollowExclusion(connection, mapScoreID);
  });
}

Result<> SQLitePersistence::DeleteCapture(int64_t id) {
  return RunOnWriter(db_, [&](Connection& connection) -> Result<> {
    Statement statement = TRY(
        connection.Prepare(R"(DELETE FROM "captures" AS "capture" WHERE ("capture"."id" = ?))"));
    BindId(statement, id);
    TRY(Finish(statement));
    return FollowCaptureDelete(connection, id);
  });
}

Result<std::vector<Capture>> SQLitePersistence::GetCaptures() {
  auto connection = TRY(db_.Acquire());
  Statement statement = TRY(connection->Prepare(kSelectCaptures));
  std::vector<Capture> captures;
  while (TRY(statement.Step())) {
    Result<Capture> capture = ReadCapture(statement);
    if (capture) {
      captures.push_back(std::move(*capture));
    } else if (on_unreadable_row_) {
      on_unreadable_row_(statement.Int64(0), capture.error());
    }
  }
  return captures;
}

Result<std::optional<MapScore>> SQLitePersistence::GetRecentMapScore(int64_t captureID) {
  auto connection = TRY(db_.Acquire());
  // The condition names the column unquoted and unqualified, unlike the others.
  static const std::string sql = std::string(kSelectMapScores) +
                                 R"( WHERE (capture_id = ?) ORDER BY "start_time" DESC LIMIT 1)";
  Statement statement = TRY(connection->Prepare(sql));
  statement.Bind(captureID);
  std::optional<MapScore> recent;
  if (TRY(statement.Step())) recent = TRY(ReadMapScore(statement));
  TRY(Finish(statement));
  return recent;
}

Result<std::optional<LatestMap>> SQLitePersistence::GetLatestMap(int64_t captureID) {
  auto connection = TRY(db_.Acquire());
  static const std::string sql =
      R"(SELECT "map_score"."id", "map_score"."capture_id", "map_score"."start_time", )"
      R"("map_score"."map", "clock"."mapscore_id" IS NOT NULL, "clock"."announced", )"
      R"("clock"."server_offset" IS NOT NULL, "clock"."server_offset", "clock"."last_seen", )"
      R"(coalesce("game_type"."game_type", ''), "seen"."first_seen" )"
      R"(FROM "map_scores" AS "map_score" LEFT JOIN "map_clocks" AS "clock" )"
      R"(ON "clock"."mapscore_id" = "map_score"."id" )"
      R"(LEFT JOIN "map_game_types" AS "game_type" ON "game_type"."mapscore_id" = "map_score"."id" )"
      R"(LEFT JOIN "map_first_seen" AS "seen" ON "seen"."mapscore_id" = "map_score"."id" )"
      R"(WHERE ("map_score"."capture_id" = ?) ORDER BY "map_score"."id" DESC LIMIT 1)";
  Statement statement = TRY(connection->Prepare(sql));
  statement.Bind(captureID);
  std::optional<LatestMap> latest;
  if (TRY(statement.Step())) {
    latest = LatestMap{.Map = TRY(ReadMapScore(statement)), .Clock = std::nullopt};
    latest->Map.GameType = statement.Text(9);
    if (statement.Int64(4) != 0) {
      latest->Clock = MapClock{.MapScoreID = latest->Map.ID,
                               .Announced = statement.Text(5),
                               .ServerOffset = statement.Int64(6) != 0
                                                   ? std::optional<int64_t>(statement.Int64(7))
                                                   : std::nullopt,
                               .LastSeen = TRY(ParseTimeText(statement.TextView(8))),
                               .FirstSeen = TRY(ReadOptionalTime(statement, 10))};
    }
  }
  TRY(Finish(statement));
  return latest;
}

Result<> SQLitePersistence::SetMapScoreStart(int64_t id, TimePoint start) {
  const std::string start_text = TRY(TimeText(start));
  return RunOnWriter(db_, [&](Connection& connection) -> Result<> {
    Statement statement = TRY(connection.Prepare(
        R"(UPDATE "map_scores" AS "map_score" SET "start_time" = ? WHERE ("map_score"."id" = ?))"));
    statement.Bind(start_text).Bind(id);
    return Finish(statement);
  });
}

Result<> SQLitePersistence::SaveMapClock(const MapClock& clock) {
  const std::string last_seen = TRY(TimeText(clock.LastSeen));
  const std::optional<std::string> first_seen =
      clock.FirstSeen ? std::optional<std::string>(TRY(TimeText(*clock.FirstSeen))) : std::nullopt;
  return RunOnWriter(db_, [&](Connection& connection) -> Result<> {
    Statement statement = TRY(connection.Prepare(
        R"(INSERT INTO "map_clocks" ("mapscore_id", "announced", "server_offset", "last_seen") )"
        R"(VALUES (?, ?, ?, ?) ON CONFLICT ("mapscore_id") DO UPDATE SET )"
        R"("announced" = EXCLUDED."announced", "server_offset" = EXCLUDED."server_offset", )"
        R"("last_seen" = EXCLUDED."last_seen")"));
    statement.Bind(clock.MapScoreID).Bind(TextValue(clock.Announced));
    if (clock.ServerOffset) {
      statement.Bind(*clock.ServerOffset);
    } else {
      statement.BindNull();
    }
    statement.Bind(last_seen);
    TRY(Finish(statement));
    if (!first_seen) return {};
    Statement first = TRY(connection.Prepare(
        R"(INSERT OR IGNORE INTO "map_first_seen" ("mapscore_id", "first_seen") VALUES (?, ?))"));
    first.Bind(clock.MapScoreID).Bind(*first_seen);
    return Finish(first);
  });
}

Result<> SQLitePersistence::CheckCaptures() {
  TRY(db_.Health().Check());
  auto connection = TRY(db_.Acquire());
  // The largest id is one walk down the table's tree, whatever its size.
  Statement statement = TRY(connection->Prepare(R"(SELECT max("id") FROM "captures")"));
  return Finish(statement);
}

namespace {

// Sets the capture's active flag; a missing capture fails with kNotFound.
Result<> SetActive(Connection& connection, int64_t id, bool active) {
  Statement statement = TRY(
      connection.Prepare(R"(UPDATE "captures" SET "active" = ? WHERE ("id" = ?) RETURNING "id")"));
  statement.Bind(int64_t{active ? 1 : 0});
  BindId(statement, id);
  const bool found = TRY(statement.Step());
  TRY(Finish(statement));
  if (!found) return Fail(Error::NotFound("capture not found"));
  return {};
}

// A map limit: NULL (read as 0) is none; a stored limit is at least 1.
std::optional<int64_t> ReadLimit(const Statement& row, int column) {
  const int64_t maps = row.Int64(column);
  if (maps <= 0) return std::nullopt;
  return maps;
}

// A row of the ended list: the capture's columns, then its end time, map
// limit and map count.
Result<EndedCapture> ReadEndedCapture(const Statement& row) {
  EndedCapture ended{.Record = TRY(ReadCapture(row))};
  ended.End.Active = false;
  ended.End.EndedAt = TRY(ReadOptionalTime(row, 6));
  ended.End.EndAfterMaps = ReadLimit(row, 7);
  ended.End.MapCount = row.Int64(8);
  return ended;
}

// Runs `reads` on a reader in one read transaction, so that all of them see
// the database at one moment (a poll that lands between their statements is
// seen by none); inside a write, they run on its connection and see its
// changes so far.
template <typename Reads>
auto ReadTogether(platform::sqlite::ConnectionPool& pool, const Reads& reads)
    -> decltype(reads(std::declval<Connection&>())) {
  auto connection = TRY(pool.Acquire());
  // The snapshot ends when the handle goes; inside a write, that is the snapshot.
  std::optional<Transaction> snapshot;
  if (!connection->InTransaction()) {
    snapshot.emplace(TRY(Transaction::Begin(*connection, Transaction::Kind::kRead)));
  }
  return reads(*connection);
}

// The capture `id` with its map scores and their scores, as GetCapturesByID
// gives it, read by statements of `connection`.
Result<Capture> ReadCaptureWithMaps(Connection& connection, int64_t id) {
  Capture capture;
  {
    static const std::string sql = std::string(kSelectCaptures) + R"( WHERE ("capture"."id" = ?))";
    Statement statement = TRY(connection.Prepare(sql));
    BindId(statement, id);
    if (!TRY(statement.Step())) return Fail(Error::NotFound("capture not found"));
    capture = TRY(ReadCapture(statement));
    TRY(Finish(statement));
  }
  {
    static const std::string sql = std::string(kSelectMapScoreDetails) +
                                   R"( WHERE ("map_score"."capture_id" IN (?)) )"
                                   R"(ORDER BY "map_score"."id")";
    Statement statement = TRY(connection.Prepare(sql));
    statement.Bind(capture.ID);
    while (TRY(statement.Step())) {
      capture.MapScores.push_back(TRY(ReadMapScoreDetails(statement)));
    }
  }
  if (capture.MapScores.empty()) return capture;

  // The scores are chosen by a subquery rather than a list of the map scores'
  // ids: a list needs one parameter per map, and SQLite allows only so many.
  // Within a map score the rows come in the order of their first insert.
  std::unordered_map<int64_t, MapScore*> mapScoreOfID;
  for (MapScore& mapScore : capture.MapScores) mapScoreOfID.emplace(mapScore.ID, &mapScore);
  static const std::string sql =
      std::string(kSelectScores) +
      R"( WHERE ("score"."mapscore_id" IN (SELECT "map_score"."id" FROM "map_scores" AS )"
      R"("map_score" WHERE "map_score"."capture_id" = ?)) ORDER BY "score"."mapscore_id", )"
      R"("score"."rowid")";
  Statement statement = TRY(connection.Prepare(sql));
  statement.Bind(capture.ID);
  while (TRY(statement.Step())) {
    Score score = ReadScore(statement);
    // A map score stored after the list was read has no place in it.
    auto mapScore = mapScoreOfID.find(score.MapScoreID);
    if (mapScore != mapScoreOfID.end()) mapScore->second->ScoreList.push_back(std::move(score));
  }
  return capture;
}

// The end of capture `captureID`, as GetCaptureEnd gives it, read by a
// statement of `connection`.
Result<CaptureEnd> ReadCaptureEnd(Connection& connection, int64_t captureID) {
  static const std::string sql =
      R"(SELECT "capture"."active", "end"."ended_at", "end"."end_after_maps", )" +
      std::string(kCountedMaps) +
      R"( FROM "captures" AS "capture" )"
      R"(LEFT JOIN "capture_ends" AS "end" ON "end"."capture_id" = "capture"."id" )"
      R"(WHERE ("capture"."id" = ?))";
  Statement statement = TRY(connection.Prepare(sql));
  BindId(statement, captureID);
  if (!TRY(statement.Step())) return Fail(Error::NotFound("capture not found"));
  CaptureEnd end{.Active = statement.Int64(0) != 0,
                 .EndedAt = TRY(ReadOptionalTime(statement, 1)),
                 .EndAfterMaps = ReadLimit(statement, 2),
                 .MapCount = statement.Int64(3)};
  TRY(Finish(statement));
  return end;
}
}  // namespace

Result<> SQLitePersistence::EndCapture(int64_t id, TimePoint at) {
  const std::string at_text = TRY(TimeText(at));
  return RunOnWriter(db_, [&](Connection& connection) -> Result<> {
    // Only the end of a running capture is news; moving an end time is not.
    Statement running =
        TRY(connection.Prepare(R"(SELECT "active" FROM "captures" WHERE "id" = ?)"));
    BindId(running, id);
    if (TRY(running.Step()) && running.Int64(0) != 0) {
      TRY(QueueNotificationOn(
          connection, {.Kind = NotificationEventKind::kCaptureEnd, .CaptureID = id, .At = at}));
    }
    TRY(Finish(running));
    TRY(SetActive(connection, id, false));
    Statement statement = TRY(connection.Prepare(
        R"(INSERT INTO "capture_ends" ("capture_id", "ended_at") VALUES (?, ?) )"
        R"(ON CONFLICT ("capture_id") DO UPDATE SET "ended_at" = EXCLUDED."ended_at")"));
    statement.Bind(id).Bind(at_text);
    return Finish(statement);
  });
}

Result<> SQLitePersistence::ResumeCapture(int64_t id) {
  return RunOnWriter(db_, [&](Connection& connection) -> Result<> {
    TRY(SetActive(connection, id, true));
    Statement statement =
        TRY(connection.Prepare(R"(DELETE FROM "capture_ends" WHERE ("capture_id" = ?))"));
    statement.Bind(id);
    return Finish(statement);
  });
}

Result<> SQLitePersistence::SetEndAfterMaps(int64_t captureID, int64_t maps) {
  return RunOnWriter(db_, [&](Connection& connection) -> Result<> {
    Statement statement = TRY(connection.Prepare(
        R"(INSERT INTO "capture_ends" ("capture_id", "end_after_maps") VALUES (?, ?) )"
        R"(ON CONFLICT ("capture_id") DO UPDATE SET "end_after_maps" = EXCLUDED."end_after_maps")"));
    statement.Bind(captureID).Bind(maps);
    return Finish(statement);
  });
}

Result<Capture> SQLitePersistence::GetCapturesByID(int64_t id) {
  return ReadTogether(db_,
                      [id](Connection& connection) { return ReadCaptureWithMaps(connection, id); });
}

Result<CaptureEnd> SQLitePersistence::GetCaptureEnd(int64_t captureID) {
  auto connection = TRY(db_.Acquire());
  return ReadCaptureEnd(*connection, captureID);
}

Result<CaptureWithEnd> SQLitePersistence::GetCaptureWithEnd(int64_t id) {
  return ReadTogether(db_, [id](Connection& connection) -> Result<CaptureWithEnd> {
    Capture capture = TRY(ReadCaptureWithMaps(connection, id));
    return CaptureWithEnd{.Record = std::move(capture), .End = TRY(ReadCaptureEnd(connection, id))};
  });
}

Result<std::vector<EndedCapture>> SQLitePersistence::GetEndedCaptures() {
  auto connection = TRY(db_.Acquire());
  // Stored times are UTC texts of one form, so they sort as they read.
  static const std::string sql =
      R"(SELECT "capture"."id", "capture"."host", "capture"."port", "capture"."name", )"
      R"("capture"."active", "capture"."start", "end"."ended_at", "end"."end_after_maps", )" +
      std::string(kCountedMaps) +
      R"( FROM "captures" AS "capture" LEFT JOIN "capture_ends" AS "end" ON "end"."capture_id" = "capture"."id" )"
      R"(WHERE NOT "capture"."active" )"
      R"(ORDER BY "end"."ended_at" IS NULL, "end"."ended_at" DESC, "capture"."id" DESC)";
  Statement statement = TRY(connection->Prepare(sql));
  std::vector<EndedCapture> ended;
  // A row that cannot be read is left out; GetCaptures, which reads every
  // row, is the one that tells of it.
  while (TRY(statement.Step())) {
    if (Result<EndedCapture> capture = ReadEndedCapture(statement)) {
      ended.push_back(std::move(*capture));
    }
  }
  return ended;
}

Result<> SQLitePersistence::QueueNotification(const NotificationEvent& event) {
  return RunOnWriter(
      db_, [&](Connection& connection) { return QueueNotificationOn(connection, event); });
}

Result<> SQLitePersistence::WriteTogether(const std::function<Result<>(Persistence&)>& work) {
  return RunOnWriter(db_, [&](Connection&) { return work(*this); });
}

Result<std::shared_ptr<Persistence>> NewSQLitePersistence(const std::string& location,
                                                          UnreadableRowHandler on_unreadable_row) {
  auto store =
      std::make_shared<SQLitePersistence>("file:" + location, std::move(on_unreadable_row));
  // SQLite's own message ("file is not a database") does not say which file.
  if (Result<> created = store->CreateTables(); !created) {
    return Fail(created.error().Wrapped("open " + location));
  }
  return store;
}

}  // namespace models
