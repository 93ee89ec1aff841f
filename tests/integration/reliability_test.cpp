// The real binary when its store holds what it did not write, and when it
// is told to stop.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/sqlite/connection.h"
#include "tests/integration/app_with_game_server.h"

namespace integration {
namespace {

using namespace std::chrono_literals;

// The first scan comes ten seconds after start; this allows for a loaded machine.
constexpr auto kFirstScanLimit = 30s;

class ReliabilityTest : public AppWithGameServerTest {
 protected:
  // Runs `sql` on a connection of the test's own to the binary's database.
  void Execute(std::string_view sql) const {
    auto db = platform::sqlite::Connection::Open("file:" + app_.dir().database().string());
    ASSERT_TRUE(db) << db.error().message();
    auto statement = (*db)->Prepare(sql);
    ASSERT_TRUE(statement) << statement.error().message();
    platform::Result<bool> row;
    while ((row = statement->Step()) && *row) {
    }
    ASSERT_TRUE(row) << row.error().message();
  }

  // A captures row for the stand-in game server, as another program might write it.
  void InsertCapture(int64_t id, std::string_view name, std::string_view start) const {
    Execute("INSERT INTO \"captures\" VALUES (" + std::to_string(id) + ", '" + game_->host() +
            "', '" + std::to_string(game_->port()) + "', '" + std::string(name) + "', TRUE, '" +
            std::string(start) + "')");
  }
};

TEST_F(ReliabilityTest, UnreadableCaptureRowIsLeftOutOfTheHomePageAndTheScanAlone) {
  ASSERT_NO_FATAL_FAILURE(InsertCapture(1, "Readable before", "2024-06-03 21:54:45+00:00"));
  ASSERT_NO_FATAL_FAILURE(InsertCapture(2, "Start is no time", "yesterday"));
  ASSERT_NO_FATAL_FAILURE(InsertCapture(3, "Readable after", "2024-06-03 21:54:46+00:00"));

  const size_t mark = app_.StderrMark();
  RawResponse home = app_.Get("/");
  EXPECT_EQ(home.status, 200);
  EXPECT_NE(home.body.find("Readable before"), std::string::npos);
  EXPECT_NE(home.body.find("Readable after"), std::string::npos);
  EXPECT_EQ(home.body.find("Start is no time"), std::string::npos);
  const auto left_out =
      LinesContaining(app_.process().Stderr().substr(mark), "unreadable capture left out");
  ASSERT_EQ(left_out.size(), 1u) << app_.process().Stderr();
  EXPECT_NE(left_out[0].find(" id=2 "), std::string::npos) << left_out[0];
  EXPECT_NE(left_out[0].find("yesterday"), std::string::npos) << left_out[0];

  const size_t page_mark = app_.StderrMark();
  EXPECT_EQ(app_.Get("/captures/2").status, 500);
  const auto page_errors = app_.HandlerErrorsSince(page_mark);
  ASSERT_EQ(page_errors.size(), 1u);
  EXPECT_NE(page_errors[0].find("capture 2: invalid time text: yesterday"), std::string::npos)
      << page_errors[0];
  EXPECT_EQ(app_.Get("/captures/1").status, 200);

  // The scan polls both readable captures and tells of the other one again.
  const auto deadline = std::chrono::steady_clock::now() + kFirstScanLimit;
  while (LinesContaining(app_.process().Stderr(), "fetched data").size() < 2 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  const std::string log = app_.process().Stderr();
  EXPECT_EQ(LinesContaining(log, "fetched data").size(), 2u) << log;
  EXPECT_EQ(log.find("cannot get captures"), std::string::npos) << log;
  EXPECT_EQ(LinesContaining(log, "unreadable capture left out").size(), 2u) << log;
}

TEST_F(ReliabilityTest, CaptureWithMoreMapsThanSqlParametersLoads) {
  ASSERT_NO_FATAL_FAILURE(InsertCapture(1, "Many maps", "2024-06-03 21:54:45+00:00"));
  // More map scores than SQLite allows parameters in one statement (250,000
  // in Debian's build), and one player on the latest.
  ASSERT_NO_FATAL_FAILURE(
      Execute(R"(WITH RECURSIVE "n"("i") AS (SELECT 1 UNION ALL SELECT "i" + 1 FROM "n" )"
              R"(WHERE "i" < 250001) INSERT INTO "map_scores" ("capture_id", "start_time", "map") )"
              R"(SELECT 1, '2024-06-03 21:54:45+00:00', 'mp_crash' FROM "n")"));
  ASSERT_NO_FATAL_FAILURE(Execute(R"(INSERT INTO "scores" VALUES ('Player', 250001, 7, 40))"));

  RawResponse csv = app_.Get("/captures/1/scores.csv");
  ASSERT_EQ(csv.status, 200) << app_.process().Stderr();
  const size_t last_line = csv.body.rfind("\r\nPlayer,7,");
  ASSERT_NE(last_line, std::string::npos);
  EXPECT_TRUE(csv.body.ends_with(",0,7\r\n"));
}

TEST_F(ReliabilityTest, HealthTellsWhetherTheStoreCanReadItsCaptures) {
  RawResponse up = app_.Get("/health");
  EXPECT_EQ(up.status, 200);
  EXPECT_EQ(up.body, "Up and running!");

  // The table goes behind the binary's back, as a damaged file would lose it.
  ASSERT_NO_FATAL_FAILURE(Execute(R"(DROP TABLE "captures")"));
  RawResponse down = app_.Get("/health");
  EXPECT_EQ(down.status, 503);
  EXPECT_EQ(down.body, "no such table: captures\n");
  EXPECT_EQ(down.headers.Value("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(LinesContaining(app_.process().Stderr(), "health check failed").size(), 1u);
}

}  // namespace
}  // namespace integration
