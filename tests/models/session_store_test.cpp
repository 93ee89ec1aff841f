/*
 * Exercises the session store on a scratch SQLite database: adding, looking up and removing
 * sessions, and sharing one file with the capture store. A session is found by its digest and is
 * live only under the fingerprint it was added with and before its expiry. The tests pass the
 * current time in, so they check expiry without waiting.
 */
#include "models/session_store.h"

#include <gtest/gtest.h>

#include "models/sqlite_persistence.h"
#include "tests/platform/sqlite/scratch_database.h"

namespace models {
namespace {

using namespace std::chrono_literals;
using platform::sqlite::testing::ScratchDatabase;
using Clock = std::chrono::system_clock;

TEST(SessionStoreTest, ASessionLivesUntilItExpiresUnderItsOwnFingerprint) {
  ScratchDatabase db;
  auto store = OpenSessionStore(db.Path()).value();
  const Clock::time_point now = Clock::now();
  ASSERT_TRUE(store->Add({"digest-a", "fingerprint-1", now + 60s}).has_value());
  ASSERT_TRUE(store->Add({"digest-b", "fingerprint-1", now + 120s}).has_value());

  EXPECT_TRUE(store->IsLive("digest-a", "fingerprint-1", now).value());
  // The expiry instant itself already counts as expired.
  EXPECT_FALSE(store->IsLive("digest-a", "fingerprint-1", now + 60s).value()) << "expired";
  EXPECT_FALSE(store->IsLive("digest-a", "fingerprint-2", now).value()) << "other password";
  EXPECT_FALSE(store->IsLive("digest-c", "fingerprint-1", now).value()) << "unknown";
  // A digest can be stored once only. Adding it again is an error and does not renew the session.
  EXPECT_FALSE(store->Add({"digest-a", "fingerprint-1", now + 60s}).has_value()) << "duplicate";

  ASSERT_TRUE(store->Remove("digest-a").has_value());
  ASSERT_TRUE(store->Remove("digest-a").has_value()) << "removing a missing one succeeds";
  EXPECT_FALSE(store->IsLive("digest-a", "fingerprint-1", now).value());
  EXPECT_TRUE(store->IsLive("digest-b", "fingerprint-1", now).value());
}

TEST(SessionStoreTest, RemoveStaleDropsExpiredSessionsAndThoseOfOtherPasswords) {
  ScratchDatabase db;
  auto store = OpenSessionStore(db.Path()).value();
  const Clock::time_point now = Clock::now();
  ASSERT_TRUE(store->Add({"expired", "current", now - 1s}).has_value());
  ASSERT_TRUE(store->Add({"old-password", "previous", now + 60s}).has_value());
  ASSERT_TRUE(store->Add({"live", "current", now + 60s}).has_value());
  ASSERT_TRUE(store->RemoveStale("current", now).has_value());
  // Read from the table directly, because IsLive would also answer false for stale rows that had
  // never been deleted.
  EXPECT_EQ(db.Query(R"(SELECT "token_digest" FROM "operator_sessions")"),
            (std::vector<std::vector<std::string>>{{"live"}}));
}

TEST(SessionStoreTest, SharesTheFileWithTheCaptureStoreWithoutTouchingIt) {
  ScratchDatabase db;
  // Opened only to create the capture tables before the schema is recorded.
  ASSERT_TRUE(NewSQLitePersistence(db.Path()).has_value());
  const auto schema_before =
      db.Query(R"(SELECT "name", "sql" FROM "sqlite_master" ORDER BY "name")");
  ASSERT_TRUE(OpenSessionStore(db.Path()).has_value());
  ASSERT_TRUE(OpenSessionStore(db.Path()).has_value()) << "opening again keeps the table";
  // Leaves out whatever carries the session table's name, including an index SQLite makes for it,
  // so the rest must match exactly.
  auto schema_after = db.Query(R"(SELECT "name", "sql" FROM "sqlite_master" )"
                               R"(WHERE "name" NOT LIKE '%operator_sessions%' ORDER BY "name")");
  EXPECT_EQ(schema_after, schema_before);
  // And a store opened on the file afterwards, as an older build would, still works.
  auto captures = NewSQLitePersistence(db.Path()).value();
  EXPECT_TRUE(captures->GetCaptures().has_value());
}

}  // namespace
}  // namespace models
