#include "models/sqlite_persistence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/platform/sqlite/scratch_database.h"

namespace models {
namespace {

using namespace std::string_literals;
using Rows = std::vector<std::vector<std::string>>;

const std::string kCapturesTable =
    R"(CREATE TABLE "captures" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "host" VARCHAR NOT NULL, "port" VARCHAR NOT NULL, "name" VARCHAR NOT NULL, "active" BOOLEAN NOT NULL, "start" TIMESTAMP NOT NULL DEFAULT current_timestamp, UNIQUE ("name")))";
const std::string kMapScoresTable =
    R"(CREATE TABLE "map_scores" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "capture_id" INTEGER, "start_time" TIMESTAMP NOT NULL, "map" VARCHAR NOT NULL))";
const std::string kScoresTable =
    R"(CREATE TABLE "scores" ("name" VARCHAR NOT NULL, "mapscore_id" INTEGER NOT NULL, "score" INTEGER, "ping" INTEGER, PRIMARY KEY ("name", "mapscore_id")))";
const std::string kMapClocksTable =
    R"(CREATE TABLE "map_clocks" ("mapscore_id" INTEGER NOT NULL PRIMARY KEY, "announced" VARCHAR NOT NULL, "server_offset" INTEGER, "last_seen" TIMESTAMP NOT NULL))";
const std::string kCaptureEndsTable =
    R"(CREATE TABLE "capture_ends" ("capture_id" INTEGER NOT NULL PRIMARY KEY, "ended_at" TIMESTAMP, "end_after_maps" INTEGER))";
const std::string kMapGameTypesTable =
    R"(CREATE TABLE "map_game_types" ("mapscore_id" INTEGER NOT NULL PRIMARY KEY, "game_type" VARCHAR NOT NULL))";
const std::string kExcludedMapsTable =
    R"(CREATE TABLE "excluded_maps" ("mapscore_id" INTEGER NOT NULL PRIMARY KEY))";
const std::string kMapFirstSeenTable =
    R"(CREATE TABLE "map_first_seen" ("mapscore_id" INTEGER NOT NULL PRIMARY KEY, "first_seen" TIMESTAMP NOT NULL))";
const std::string kNotificationTargetsTable =
    R"(CREATE TABLE "notification_targets" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "kind" VARCHAR NOT NULL, "url" VARCHAR NOT NULL, "events" INTEGER NOT NULL, "created_at" TIMESTAMP NOT NULL, "last_delivery" TIMESTAMP, "last_error" VARCHAR))";
const std::string kNotificationTargetCapturesTable =
    R"(CREATE TABLE "notification_target_captures" ("target_id" INTEGER NOT NULL, "capture_id" INTEGER NOT NULL, PRIMARY KEY ("target_id", "capture_id")))";
const std::string kNotificationOutboxTable =
    R"(CREATE TABLE "notification_outbox" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "target_id" INTEGER NOT NULL, "event" VARCHAR NOT NULL, "capture_id" INTEGER NOT NULL, "mapscore_id" INTEGER, "reason" VARCHAR NOT NULL DEFAULT '', "happened_at" TIMESTAMP NOT NULL, "attempts" INTEGER NOT NULL DEFAULT 0, "next_attempt_at" TIMESTAMP NOT NULL, "given_up" BOOLEAN NOT NULL DEFAULT 0))";

// 2024-06-03 21:54:45 UTC plus `nanos`.
TimePoint June3(int64_t nanos = 0) { return TimePoint::FromUnix(1'717'451'685, nanos); }

Capture NewCapture(std::string name, TimePoint start = June3()) {
  return Capture{.Host = "127.0.0.1",
                 .Port = "28960",
                 .Name = std::move(name),
                 .Active = true,
                 .Start = start};
}

class SQLitePersistenceTest : public ::testing::Test {
 protected:
  void SetUp() override { store_ = Open(); }

  std::shared_ptr<Persistence> Open() {
    auto store = NewSQLitePersistence(scratch_.Path());
    EXPECT_TRUE(store.has_value()) << store.error().message();
    return store.value_or(nullptr);
  }

  Capture Stored(Capture capture) {
    auto created = store_->CreateCapture(capture);
    EXPECT_TRUE(created.has_value()) << created.error().message();
    return capture;
  }

  MapScore Stored(int64_t capture_id, std::string map, TimePoint start = June3()) {
    MapScore map_score{.CaptureID = capture_id, .StartTime = start, .Map = std::move(map)};
    auto created = store_->CreateMapScore(map_score);
    EXPECT_TRUE(created.has_value()) << created.error().message();
    return map_score;
  }

  void Upsert(const std::vector<Score>& scores) {
    auto written = store_->CreateOrUpdateScores(scores);
    ASSERT_TRUE(written.has_value()) << written.error().message();
  }

  Capture Load(int64_t id) {
    auto capture = store_->GetCapturesByID(id);
    EXPECT_TRUE(capture.has_value()) << capture.error().message();
    return capture.value_or(Capture{});
  }

  platform::sqlite::testing::ScratchDatabase scratch_;
  std::shared_ptr<Persistence> store_;
};

TEST_F(SQLitePersistenceTest, CreatesTheTablesOnceAndLeavesThemOnTheNextOpen) {
  // The players' tables have tests of their own (player_stats_tables_test.cpp).
  const std::string schema =
      "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'player%' ORDER BY rowid";
  const Rows want = {
      {"table", "captures", kCapturesTable},
      {"index", "sqlite_autoindex_captures_1", "NULL"},
      {"table", "sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
      {"table", "map_scores", kMapScoresTable},
      {"table", "scores", kScoresTable},
      {"index", "sqlite_autoindex_scores_1", "NULL"},
      {"index", "map_scores_by_capture",
       R"(CREATE INDEX "map_scores_by_capture" ON "map_scores" ("capture_id"))"},
      {"index", "scores_by_map_score",
       R"(CREATE INDEX "scores_by_map_score" ON "scores" ("mapscore_id"))"},
      {"table", "map_clocks", kMapClocksTable},
      {"table", "capture_ends", kCaptureEndsTable},
      {"table", "map_game_types", kMapGameTypesTable},
      {"table", "excluded_maps", kExcludedMapsTable},
      {"table", "map_first_seen", kMapFirstSeenTable},
      {"table", "notification_targets", kNotificationTargetsTable},
      {"table", "notification_target_captures", kNotificationTargetCapturesTable},
      {"index", "sqlite_autoindex_notification_target_captures_1", "NULL"},
      {"table", "notification_outbox", kNotificationOutboxTable},
      {"index", "notification_outbox_by_target",
       R"(CREATE INDEX "notification_outbox_by_target" ON "notification_outbox" ("target_id", "given_up"))"},
  };
  EXPECT_EQ(scratch_.Query(schema), want);
  Stored(NewCapture("kept"));
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(scratch_.Query(schema), want);
  EXPECT_EQ(scratch_.Value("SELECT name FROM captures"), "kept");
}

TEST(SQLitePersistenceOpenTest, LeavesAnExistingTableWithOtherColumnsAlone) {
  platform::sqlite::testing::ScratchDatabase scratch;
  scratch.Query("CREATE TABLE captures (label TEXT)");
  auto store = NewSQLitePersistence(scratch.Path());
  ASSERT_TRUE(store.has_value()) << store.error().message();
  EXPECT_EQ(
      scratch.Query("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                    "'player%' ORDER BY rowid"),
      (Rows{{"captures", "CREATE TABLE captures (label TEXT)"},
            {"map_scores", kMapScoresTable},
            {"sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
            {"scores", kScoresTable},
            {"map_clocks", kMapClocksTable},
            {"capture_ends", kCaptureEndsTable},
            {"map_game_types", kMapGameTypesTable},
            {"excluded_maps", kExcludedMapsTable},
            {"map_first_seen", kMapFirstSeenTable},
            {"notification_targets", kNotificationTargetsTable},
            {"notification_target_captures", kNotificationTargetCapturesTable},
            {"notification_outbox", kNotificationOutboxTable}}));

  // Its statements then fail with the database's own error.
  Capture capture = NewCapture("x");
  auto created = (*store)->CreateCapture(capture);
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error(), platform::Error::Other("table captures has no column named host"));
}

TEST(SQLitePersistenceOpenTest, FailsWhenTheFileCannotBeCreated) {
  platform::sqlite::testing::ScratchDatabase scratch;
  const std::string location = scratch.Path() + "/missing/local.db";
  auto store = NewSQLitePersistence(location);
  ASSERT_FALSE(store.has_value());
  EXPECT_EQ(store.error(),
            platform::Error::Other("open " + location + ": unable to open database file"));
}

TEST_F(SQLitePersistenceTest, AnEmptyDatabaseHasNothingAndThatIsNoError) {
  EXPECT_EQ(store_->GetCaptures(), std::vector<Capture>{});
  EXPECT_EQ(store_->GetRecentMapScore(1), std::nullopt);
}

TEST_F(SQLitePersistenceTest, CreateCaptureGivesIncreasingIdsNeverReused) {
  Capture first = Stored(NewCapture("first"));
  Capture second = Stored(NewCapture("second"));
  EXPECT_EQ(first.ID, 1);
  EXPECT_EQ(second.ID, 2);
  ASSERT_TRUE(store_->DeleteCapture(second.ID).has_value());
  EXPECT_EQ(Stored(NewCapture("third")).ID, 3);

  auto captures = store_->GetCaptures();
  ASSERT_TRUE(captures.has_value());
  Capture third = NewCapture("third");
  third.ID = 3;
  EXPECT_EQ(*captures, (std::vector<Capture>{first, third}));
}

TEST_F(SQLitePersistenceTest, ATakenNameFailsAndChangesNothing) {
  Capture first = Stored(NewCapture("Alpha"));
  Capture again = NewCapture("Alpha", June3(5'000'000));
  again.Host = "10.0.0.1";
  auto created = store_->CreateCapture(again);
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error(), platform::Error::NameTaken("UNIQUE constraint failed: captures.name"));
  EXPECT_EQ(again.ID, 0);
  EXPECT_EQ(store_->GetCaptures(), std::vector<Capture>{first});

  // Names are compared byte for byte.
  EXPECT_GT(Stored(NewCapture("alpha")).ID, first.ID);
}

TEST_F(SQLitePersistenceTest, AZeroStartIsTheDatabasesCurrentTime) {
  auto before = TimePoint::Now().seconds;
  Capture capture = Stored(NewCapture("now", TimePoint{}));
  auto after = TimePoint::Now().seconds;
  EXPECT_EQ(capture.ID, 1);
  EXPECT_GE(capture.Start.seconds, before);
  EXPECT_LE(capture.Start.seconds, after);
  EXPECT_EQ(capture.Start.nanos, 0);
  EXPECT_EQ(Load(capture.ID).Start, capture.Start);
  EXPECT_EQ(scratch_.Value("SELECT length(start) FROM captures"), "19");  // current_timestamp form
}

TEST_F(SQLitePersistenceTest, AGivenIdIsStoredAsIs) {
  Capture capture = NewCapture("given");
  capture.ID = 40;
  auto created = store_->CreateCapture(capture);
  ASSERT_TRUE(created.has_value()) << created.error().message();
  EXPECT_EQ(capture.ID, 40);
  EXPECT_EQ(Stored(NewCapture("next")).ID, 41);

  MapScore map_score{.ID = 7, .CaptureID = 40, .StartTime = June3(), .Map = "mp_crash"};
  ASSERT_TRUE(store_->CreateMapScore(map_score).has_value());
  EXPECT_EQ(map_score.ID, 7);
  EXPECT_EQ(Load(40).MapScores, MapScoreList{map_score});
}

TEST_F(SQLitePersistenceTest, StoresValuesInTheirForms) {
  Capture capture = NewCapture("O'Brien's server", June3(123'456'789));
  capture.Active = false;
  capture = Stored(capture);
  Stored(NewCapture("active", June3()));
  MapScore tenth = Stored(capture.ID, "mp_\xFF", June3(120'000'000));
  MapScore zero = Stored(capture.ID, "", TimePoint{});
  // 23:54:45 at +02:00 is 21:54:45 UTC.
  auto wall = std::chrono::sys_days(std::chrono::year(2024) / 6 / 3) + std::chrono::hours(23) +
              std::chrono::minutes(54) + std::chrono::seconds(45) - std::chrono::hours(2);
  MapScore zoned =
      Stored(capture.ID, "zoned", TimePoint::FromUnix(wall.time_since_epoch().count()));
  Upsert({{"nul\0name"s, tenth.ID, -3, 0}, {"bad\xFF", tenth.ID, 4, 5}});

  EXPECT_EQ(scratch_.Query("SELECT name, typeof(active), active, start FROM captures ORDER BY id"),
            (Rows{{"O'Brien's server", "integer", "0", "2024-06-03 21:54:45.123456+00:00"},
                  {"active", "integer", "1", "2024-06-03 21:54:45+00:00"}}));
  EXPECT_EQ(
      scratch_.Query("SELECT map, typeof(start_time), start_time FROM map_scores ORDER BY id"),
      (Rows{{"mp_\xEF\xBF\xBD", "text", "2024-06-03 21:54:45.12+00:00"},
            {"", "text", "0001-01-01 00:00:00+00:00"},
            {"zoned", "text", "2024-06-03 21:54:45+00:00"}}));
  EXPECT_EQ(scratch_.Query("SELECT name, typeof(score), score, ping FROM scores ORDER BY rowid"),
            (Rows{{"nulname", "integer", "-3", "0"}, {"bad\xEF\xBF\xBD", "integer", "4", "5"}}));

  Capture loaded = Load(capture.ID);
  EXPECT_EQ(loaded.Name, "O'Brien's server");
  EXPECT_FALSE(loaded.Active);
  EXPECT_EQ(loaded.Start, June3(123'456'000));
  ASSERT_EQ(loaded.MapScores.size(), 3u);
  EXPECT_EQ(loaded.MapScores[0].StartTime, June3(120'000'000));
  EXPECT_EQ(loaded.MapScores[1].StartTime, TimePoint{});
  EXPECT_EQ(loaded.MapScores[2].StartTime, June3());
  EXPECT_EQ(
      loaded.MapScores[0].ScoreList,
      (std::vector<Score>{{"nulname", tenth.ID, -3, 0}, {"bad\xEF\xBF\xBD", tenth.ID, 4, 5}}));
  EXPECT_TRUE(zero.ScoreList.empty() && zoned.ScoreList.empty());
}

// A game server's clock can report any year; one the time form cannot write
// as four digits would be stored as a text that no later read accepts.
TEST_F(SQLitePersistenceTest, ATimeOutsideTheYearsOfTheTimeFormIsRefused) {
  Capture capture = Stored(NewCapture("c"));
  MapScore kept = Stored(capture.ID, "mp_crash");
  const TimePoint year10000 = TimePoint::FromUnix(253'402'300'800);     // 10000-01-01 UTC
  const TimePoint year_minus_1 = TimePoint::FromUnix(-62'198'755'200);  // -0001-01-01 UTC
  for (TimePoint t : {year10000, year_minus_1}) {
    MapScore map_score{.CaptureID = capture.ID, .StartTime = t, .Map = "mp_far"};
    auto created = store_->CreateMapScore(map_score);
    ASSERT_FALSE(created.has_value()) << t.seconds;
    EXPECT_EQ(map_score.ID, 0);
    Capture far = NewCapture("far", t);
    EXPECT_FALSE(store_->CreateCapture(far).has_value()) << t.seconds;
  }
  EXPECT_EQ(scratch_.Value("SELECT count(*) FROM map_scores"), "1");
  EXPECT_EQ(scratch_.Value("SELECT count(*) FROM captures"), "1");
  EXPECT_EQ(store_->GetRecentMapScore(capture.ID), kept);
}

TEST_F(SQLitePersistenceTest, GetCapturesByIDLoadsOneCaptureWithItsOwnMapsAndScores) {
  Capture capture = Stored(NewCapture("mine"));
  Capture other = Stored(NewCapture("other"));
  MapScore crash = Stored(capture.ID, "mp_crash");
  MapScore elsewhere = Stored(other.ID, "mp_backlot");
  MapScore strike = Stored(capture.ID, "mp_strike");
  MapScore empty = Stored(capture.ID, "mp_vacant");
  Upsert({{"B", strike.ID, 2, 20}, {"A", crash.ID, 1, 10}, {"X", elsewhere.ID, 9, 9}});
  Upsert({{"A", strike.ID, 3, 30}, {"C", crash.ID, 4, 40}});

  crash.ScoreList = {{"A", crash.ID, 1, 10}, {"C", crash.ID, 4, 40}};
  strike.ScoreList = {{"B", strike.ID, 2, 20}, {"A", strike.ID, 3, 30}};
  capture.MapScores = {crash, strike, empty};
  EXPECT_EQ(Load(capture.ID), capture);

  // A capture without map scores comes with none.
  Capture bare = Stored(NewCapture("bare"));
  EXPECT_EQ(Load(bare.ID), bare);
}

TEST_F(SQLitePersistenceTest, GetCapturesByIDOfAMissingCaptureIsNotFound) {
  Stored(NewCapture("only"));
  for (int64_t id : {0, 2, -1}) {
    auto capture = store_->GetCapturesByID(id);
    ASSERT_FALSE(capture.has_value()) << id;
    EXPECT_TRUE(capture.error().IsNotFound()) << id;
  }
}

TEST_F(SQLitePersistenceTest, DeleteCaptureRemovesOnlyTheCapturesRow) {
  Capture capture = Stored(NewCapture("doomed"));
  MapScore map_score = Stored(capture.ID, "mp_crash");
  Upsert({{"A", map_score.ID, 1, 10}});

  EXPECT_TRUE(store_->DeleteCapture(99).has_value());
  EXPECT_TRUE(store_->DeleteCapture(0).has_value());
  EXPECT_EQ(store_->GetCaptures()->size(), 1u);

  ASSERT_TRUE(store_->DeleteCapture(capture.ID).has_value());
  EXPECT_TRUE(store_->GetCapturesByID(capture.ID).error().IsNotFound());
  EXPECT_EQ(scratch_.Value("SELECT count(*) FROM map_scores"), "1");
  EXPECT_EQ(scratch_.Value("SELECT count(*) FROM scores"), "1");
}

TEST_F(SQLitePersistenceTest, CreateOrUpdateScoresUpdatesInPlace) {
  Capture capture = Stored(NewCapture("c"));
  MapScore map_score = Stored(capture.ID, "mp_crash");
  int64_t m = map_score.ID;
  Upsert({{"A", m, 1, 10}, {"B", m, 2, 20}, {"C", m, 3, 30}});
  // B is updated where it is; A, missing from the list, keeps its last score.
  Upsert({{"D", m, 4, 40}, {"B", m, 22, 21}, {"E", m, 5, 0}, {"E", m, 6, 60}});
  EXPECT_EQ(
      Load(capture.ID).MapScores.at(0).ScoreList,
      (std::vector<Score>{
          {"A", m, 1, 10}, {"B", m, 22, 21}, {"C", m, 3, 30}, {"D", m, 4, 40}, {"E", m, 6, 60}}));
}

TEST_F(SQLitePersistenceTest, RenameScoreKeepsTheRowsPlaceAndReplacesOneOfTheNewName) {
  const int64_t m = Stored(Stored(NewCapture("c")).ID, "mp_crash").ID;
  Upsert({{"Soap", m, 30, 40}, {"Price", m, 20, 50}, {"^2Soap", m, 5, 60}});
  ASSERT_TRUE(store_->RenameScore(m, "Soap", "^1Soap").has_value());
  ASSERT_TRUE(store_->RenameScore(m, "^1Soap", "^2Soap").has_value());  // the older row goes
  ASSERT_TRUE(store_->RenameScore(m, "Nobody", "Somebody").has_value());
  EXPECT_EQ(store_->GetScores(m).value(),
            (std::vector<Score>{{"^2Soap", m, 30, 40}, {"Price", m, 20, 50}}));
  EXPECT_EQ(store_->GetScores(m + 1).value(), std::vector<Score>{});
}

TEST_F(SQLitePersistenceTest, MapsKeepTheirGameTypeAndLeftOutMapsCountInNoMapCount) {
  Capture capture = Stored(NewCapture("league"));
  const int64_t other = Stored(NewCapture("other")).ID;
  MapScore war{.CaptureID = capture.ID, .StartTime = June3(), .Map = "mp_crash", .GameType = "war"};
  ASSERT_TRUE(store_->CreateMapScore(war).has_value());
  MapScore knife = Stored(capture.ID, "mp_strike");  // no game type sent
  const int64_t elsewhere = Stored(other, "mp_crash").ID;

  EXPECT_EQ(store_->GetLatestMap(capture.ID).value()->Map.GameType, "");
  ASSERT_TRUE(store_->SetMapExcluded(capture.ID, knife.ID, true).has_value());
  ASSERT_TRUE(store_->SetMapExcluded(capture.ID, knife.ID, true).has_value());  // twice is fine
  std::vector<MapScore> maps = Load(capture.ID).MapScores;
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0].GameType, "war");
  EXPECT_FALSE(maps[0].Excluded);
  EXPECT_TRUE(maps[1].Excluded);
  EXPECT_EQ(store_->GetCaptureEnd(capture.ID).value().MapCount, 1);

  // Ids that do not belong together change nothing.
  for (auto [capture_id, map_id] : std::vector<std::pair<int64_t, int64_t>>{
           {capture.ID, elsewhere}, {other, knife.ID}, {capture.ID, 0}, {99, knife.ID}}) {
    auto set = store_->SetMapExcluded(capture_id, map_id, false);
    ASSERT_FALSE(set.has_value()) << capture_id << "/" << map_id;
    EXPECT_TRUE(set.error().IsNotFound());
  }
  ASSERT_TRUE(store_->SetMapExcluded(capture.ID, knife.ID, false).has_value());
  EXPECT_FALSE(Load(capture.ID).MapScores[1].Excluded);
  EXPECT_EQ(store_->GetCaptureEnd(capture.ID).value().MapCount, 2);
}

// Lists of many lengths up to a full reply and past it, each written whole;
// one refused row leaves the whole list unwritten.
TEST_F(SQLitePersistenceTest, ScoresOfAnyListLengthAreWrittenWholeOrNotAtAll) {
  const int64_t m = Stored(Stored(NewCapture("c")).ID, "mp_crash").ID;
  auto scores = [m](size_t count, int64_t points) {
    std::vector<Score> list;
    for (size_t i = 0; i < count; ++i) list.push_back({"p" + std::to_string(i), m, points, 50});
    return list;
  };
  for (size_t count = 1; count <= 300; count += 13) {
    Upsert(scores(count, static_cast<int64_t>(count)));
  }
  const Rows written = {{"300", "300", "300"}};
  const std::string summary = "SELECT count(*), min(score), max(score) FROM scores";
  EXPECT_EQ(scratch_.Query(summary), written);

  scratch_.Query(
      "CREATE TRIGGER refuse BEFORE INSERT ON scores WHEN NEW.name = 'refused' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  std::vector<Score> refused = scores(301, 7);
  refused.push_back({"refused", m, 7, 50});
  auto failed = store_->CreateOrUpdateScores(refused);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "refused");
  EXPECT_EQ(scratch_.Query(summary), written);
}

// The operations inside use the transaction's own connection (another one
// would wait five seconds for its lock and fail); a failure anywhere leaves
// nothing of the work stored, and the next work starts clean.
TEST_F(SQLitePersistenceTest, WriteTogetherStoresAllOfItsWorkOrNothing) {
  const int64_t capture_id = Stored(NewCapture("c")).ID;
  const std::string counts =
      "SELECT (SELECT count(*) FROM map_scores), (SELECT count(*) FROM map_clocks), "
      "(SELECT count(*) FROM scores)";
  scratch_.Query(
      "CREATE TRIGGER refuse BEFORE INSERT ON scores WHEN NEW.name = 'refused' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto poll = [&](const std::string& player) {
    return store_->WriteTogether([&](Persistence& store) -> Result<> {
      MapScore map_score{.CaptureID = capture_id, .StartTime = June3(), .Map = "mp_crash"};
      TRY(store.CreateMapScore(map_score));
      TRY(store.SaveMapClock({.MapScoreID = map_score.ID, .Announced = "", .LastSeen = June3()}));
      // Reads inside see the work so far.
      const Capture seen = TRY(store.GetCapturesByID(capture_id));
      if (seen.MapScores.back().ID != map_score.ID) return platform::Fail(Error::Other("unseen"));
      return store.CreateOrUpdateScores({{player, map_score.ID, 1, 10}});
    });
  };

  auto refused = poll("refused");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "refused");
  EXPECT_EQ(scratch_.Query(counts), (Rows{{"0", "0", "0"}}));

  for (const char* player : {"A", "B"}) {
    auto stored = poll(player);
    ASSERT_TRUE(stored.has_value()) << stored.error().message();
  }
  EXPECT_EQ(scratch_.Query(counts), (Rows{{"2", "2", "2"}}));
}

TEST_F(SQLitePersistenceTest, AnEmptyListOfScoresIsAnError) {
  auto written = store_->CreateOrUpdateScores({});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind(), platform::Error::Kind::kOther);
  EXPECT_EQ(scratch_.Value("SELECT count(*) FROM scores"), "0");
}

TEST_F(SQLitePersistenceTest, GetRecentMapScoreIsTheLatestStartNotTheLastCreated) {
  Capture capture = Stored(NewCapture("c"));
  Capture other = Stored(NewCapture("other"));
  Stored(capture.ID, "early", June3());
  MapScore latest = Stored(capture.ID, "latest", June3(900'000'000));
  Stored(capture.ID, "late", June3(10'000));
  Stored(other.ID, "elsewhere", June3(999'000'000));
  Upsert({{"A", latest.ID, 1, 10}});

  EXPECT_EQ(store_->GetRecentMapScore(capture.ID), latest);  // without its scores
  EXPECT_EQ(store_->GetRecentMapScore(99), std::nullopt);

  // Unlike the other lookups, capture id 0 is looked up as such.
  MapScore orphan = Stored(0, "orphan");
  EXPECT_EQ(store_->GetRecentMapScore(0), orphan);
}

TEST_F(SQLitePersistenceTest, GetLatestMapIsTheLastCreatedWithItsClock) {
  Capture capture = Stored(NewCapture("c"));
  Capture other = Stored(NewCapture("other"));
  EXPECT_EQ(store_->GetLatestMap(capture.ID).value(), std::nullopt);

  // A map score without a clock, as an older build stores it.
  const MapScore first = Stored(capture.ID, "mp_crash", June3(900'000'000));
  auto latest = store_->GetLatestMap(capture.ID);
  ASSERT_TRUE(latest.has_value()) << latest.error().message();
  ASSERT_TRUE(latest->has_value());
  EXPECT_EQ((*latest)->Map, first);
  EXPECT_EQ((*latest)->Clock, std::nullopt);

  // The last created wins over a later start, and its clock comes with it.
  const MapScore second = Stored(capture.ID, "mp_strike", June3());
  Stored(other.ID, "elsewhere", June3(999'000'000));
  const MapClock unknown_offset{.MapScoreID = second.ID,
                                .Announced = "Mon Jun  3 23:54:40 2024",
                                .ServerOffset = std::nullopt,
                                .LastSeen = June3(123'456'000),
                                .FirstSeen = June3(123'456'000)};
  ASSERT_TRUE(store_->SaveMapClock(unknown_offset).has_value());
  latest = store_->GetLatestMap(capture.ID);
  ASSERT_TRUE(latest.has_value() && latest->has_value());
  EXPECT_EQ((*latest)->Map, second);
  EXPECT_EQ((*latest)->Clock, unknown_offset);

  // Saving again replaces the row but for the first sighting, which stays;
  // an offset of 0 is a known offset.
  for (const std::optional<int64_t> offset : {std::optional<int64_t>(-16200), {0}}) {
    MapClock known{.MapScoreID = second.ID,
                   .Announced = "",
                   .ServerOffset = offset,
                   .LastSeen = June3(5'000),
                   .FirstSeen = June3(7'000)};
    ASSERT_TRUE(store_->SaveMapClock(known).has_value());
    known.FirstSeen = unknown_offset.FirstSeen;
    EXPECT_EQ(store_->GetLatestMap(capture.ID).value().value().Clock, known);
  }
  EXPECT_EQ(scratch_.Value("SELECT count(*) FROM map_clocks"), "1");
}

TEST_F(SQLitePersistenceTest, SetMapScoreStartChangesOnlyThatMapScore) {
  Capture capture = Stored(NewCapture("c"));
  const MapScore first = Stored(capture.ID, "mp_crash", June3());
  const MapScore second = Stored(capture.ID, "mp_strike", June3(5'000));
  ASSERT_TRUE(store_->SetMapScoreStart(first.ID, June3(-60'000'000'000)).has_value());
  ASSERT_TRUE(store_->SetMapScoreStart(999, June3()).has_value());  // no such map score
  const Capture loaded = Load(capture.ID);
  ASSERT_EQ(loaded.MapScores.size(), 2u);
  EXPECT_EQ(loaded.MapScores[0].StartTime, June3(-60'000'000'000));
  EXPECT_EQ(loaded.MapScores[1].StartTime, second.StartTime);
}

}  // namespace
}  // namespace models
