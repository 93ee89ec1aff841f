/*
 * Exercises a SQLite connection through its prepared statements: opening, binding, stepping, error
 * texts, locking between connections, and the limits of the statement cache. A statement is
 * prepared, bound from left to right and stepped, where true means a row, false means the end, and
 * a failure carries SQLite's message. Handles are often confined to a block, because a statement
 * goes back to the cache when its handle dies.
 */
#include "platform/sqlite/connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "tests/platform/sqlite/scratch_database.h"

namespace platform::sqlite {
namespace {

// GoogleTest builds a new fixture for each test, so every test starts with its own scratch
// database and an empty table t.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Connection::Open(scratch_.Uri());
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    connection_ = std::move(*opened);
    Execute("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT UNIQUE)");
  }

  // Steps once, which is enough for statements that return no rows. A failed ASSERT leaves only
  // this function, and the calling test goes on.
  void Execute(const std::string& sql) {
    auto statement = connection_->Prepare(sql);
    ASSERT_TRUE(statement.has_value()) << statement.error().message();
    auto step = statement->Step();
    ASSERT_TRUE(step.has_value()) << step.error().message();
  }

  // Declared before the connection so that it is destroyed after it: the database must outlive
  // whatever has it open.
  testing::ScratchDatabase scratch_;
  std::unique_ptr<Connection> connection_;
};

// SQLite creates a missing database file but not a missing directory.
TEST_F(ConnectionTest, OpeningAFileInAMissingDirectoryFailsWithSqlitesMessage) {
  auto opened = Connection::Open("file:" + scratch_.Path() + "/missing/local.db");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message(), "unable to open database file");
}

// So that a commit costs no fsync and readers do not wait for the writer.
TEST_F(ConnectionTest, WritesAheadToALogAndSyncsNormally) {
  for (const auto& [pragma, want] :
       {std::pair{"PRAGMA journal_mode", "wal"}, std::pair{"PRAGMA synchronous", "1"}}) {
    Statement statement = connection_->Prepare(pragma).value();
    // Comparing with true demands a row; both the end of the rows and an error fail here.
    ASSERT_EQ(statement.Step(), true) << pragma;
    EXPECT_EQ(statement.Text(0), want) << pragma;
  }
}

TEST_F(ConnectionTest, BindsAndReadsValues) {
  {
    Statement insert = connection_->Prepare("INSERT INTO t (k, v) VALUES (?, ?), (?, ?)").value();
    // Four values fill the placeholders in order, giving the rows (-7, "") and (8, NULL). Text()
    // returns "" for both, so typeof is what tells them apart below.
    insert.Bind(-7).Bind("").Bind(8).BindNull();
    EXPECT_EQ(insert.Step(), false);
    // SQLite's own step would start a finished statement over, so the wrapper has to remember that
    // it is done. A second run would fail here on the duplicate key.
    EXPECT_EQ(insert.Step(), false);  // and does not insert again
  }
  EXPECT_EQ(scratch_.Query("SELECT k, typeof(v) FROM t ORDER BY k"),
            (std::vector<std::vector<std::string>>{{"-7", "text"}, {"8", "null"}}));

  Statement select = connection_->Prepare("SELECT k, v FROM t ORDER BY k").value();
  ASSERT_EQ(select.Step(), true);
  EXPECT_EQ(select.Int64(0), -7);
  EXPECT_EQ(select.Text(1), "");
  ASSERT_EQ(select.Step(), true);
  EXPECT_EQ(select.Text(1), "");  // NULL
  EXPECT_EQ(select.Step(), false);
}

TEST_F(ConnectionTest, ReportsSqlitesErrors) {
  auto bad = connection_->Prepare("SELEC 1");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "near \"SELEC\": syntax error");

  Execute("INSERT INTO t (v) VALUES ('x')");
  Statement duplicate = connection_->Prepare("INSERT INTO t (v) VALUES (?)").value();
  auto step = duplicate.Bind("x").Step();
  ASSERT_FALSE(step.has_value());
  EXPECT_EQ(step.error().message(), "UNIQUE constraint failed: t.v");
  EXPECT_TRUE(duplicate.FailedOnUniqueConstraint());

  Statement too_many = connection_->Prepare("SELECT ?").value();
  // The statement has one placeholder. The second Bind fails, but the chain goes on and the error
  // comes out of Step.
  auto range = too_many.Bind(1).Bind(2).Step();
  ASSERT_FALSE(range.has_value());
  EXPECT_EQ(range.error().message(), "column index out of range");
}

// A cached statement that stopped after its first row must not keep the file
// locked once its handle is gone.
TEST_F(ConnectionTest, GivingBackAStatementEndsItsRead) {
  Execute("INSERT INTO t (v) VALUES ('a'), ('b')");
  {
    Statement select = connection_->Prepare("SELECT v FROM t").value();
    ASSERT_EQ(select.Step(), true);
  }
  sqlite3* other = nullptr;
  // A plain connection has no busy timeout, so a lock in its way would fail the insert at once
  // instead of delaying it.
  ASSERT_EQ(sqlite3_open(scratch_.Path().c_str(), &other), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(other, "INSERT INTO t (v) VALUES ('c')", nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(other);
  sqlite3_close(other);
}

// A write that meets another connection's write lock waits for it instead of
// failing with "database is locked".
TEST_F(ConnectionTest, WaitsForAnotherConnectionsLock) {
  // Holds this thread back until the other one has its lock; otherwise the insert below could run
  // first and meet no lock at all.
  std::promise<void> locked;
  std::thread holder([&] {
    sqlite3* other = nullptr;
    sqlite3_open(scratch_.Path().c_str(), &other);
    sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO t (v) VALUES ('held')", nullptr, nullptr,
                 nullptr);
    locked.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  });
  locked.get_future().wait();
  Statement insert = connection_->Prepare("INSERT INTO t (v) VALUES ('waited')").value();
  auto step = insert.Step();
  // Joined before the assertion, because an ASSERT that returned with the thread still joinable
  // would end the whole process.
  holder.join();
  ASSERT_TRUE(step.has_value()) << step.error().message();
  EXPECT_EQ(scratch_.Value("SELECT count(*) FROM t"), "2");
}

TEST_F(ConnectionTest, KeepsWorkingWhenTheCacheOverflows) {
  // Each number makes a different SQL text, so twice the cache's capacity passes through and
  // entries must be dropped. The last lines show that a text seen early still runs correctly.
  for (size_t i = 0; i < 2 * Connection::kCachedStatements; ++i) {
    Statement select = connection_->Prepare("SELECT " + std::to_string(i)).value();
    ASSERT_EQ(select.Step(), true);
    EXPECT_EQ(select.Int64(0), static_cast<int64_t>(i));
  }
  EXPECT_EQ(connection_->CachedStatements(), Connection::kCachedStatements);
  Statement first = connection_->Prepare("SELECT 0").value();
  ASSERT_EQ(first.Step(), true);
  EXPECT_EQ(first.Int64(0), 0);
}

// "INSERT INTO t (k, v) VALUES (?, ?), ..." with `rows` rows.
std::string MultiRowInsert(size_t rows) {
  std::string sql = "INSERT INTO t (k, v) VALUES (?, ?)";
  // Starts at 1 because the base text already holds one row: 3 rows add two more groups.
  for (size_t i = 1; i < rows; ++i) sql += ", (?, ?)";
  return sql;
}

TEST_F(ConnectionTest, BoundsTheMemoryOfTheCache) {
  // Each length is a statement of its own; together they would take megabytes.
  for (size_t rows = 1; rows <= 300; ++rows) {
    Statement insert = connection_->Prepare(MultiRowInsert(rows)).value();
    EXPECT_LE(connection_->CachedBytes(), Connection::kCachedBytes) << rows;
  }
  // Fewer statements than the count limit remain after 300 different ones, so it was the byte
  // limit that dropped the others.
  EXPECT_LT(connection_->CachedStatements(), Connection::kCachedStatements);

  // One statement larger than the whole bound still runs, and goes with the next.
  constexpr size_t kRows = 10'000;
  {
    // 10,000 rows need 20,000 parameters, which SQLite's parameter limit must allow. While the
    // handle lives, its statement is the only one cached, although it exceeds the byte limit
    // alone.
    Statement huge = connection_->Prepare(MultiRowInsert(kRows)).value();
    EXPECT_GT(connection_->CachedBytes(), Connection::kCachedBytes);
    EXPECT_EQ(connection_->CachedStatements(), 1u);
    for (size_t i = 0; i < kRows; ++i)
      huge.Bind(static_cast<int64_t>(i)).Bind("v" + std::to_string(i));
    ASSERT_EQ(huge.Step(), false);
  }
  EXPECT_EQ(scratch_.Value("SELECT count(*) FROM t"), std::to_string(kRows));
  Statement count = connection_->Prepare("SELECT count(*) FROM t").value();
  // The one entry is now the count statement: preparing it pushed out the huge one, whose handle
  // ended with the block above.
  EXPECT_EQ(connection_->CachedStatements(), 1u);
  EXPECT_LT(connection_->CachedBytes(), Connection::kCachedBytes);
  ASSERT_EQ(count.Step(), true);
  EXPECT_EQ(count.Int64(0), static_cast<int64_t>(kRows));
}

}  // namespace
}  // namespace platform::sqlite
