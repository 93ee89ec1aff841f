#include "models/notification_store.h"

#include <string_view>
#include <utility>

#include "models/sqlite_persistence.h"
#include "models/time_text.h"
#include "platform/sqlite/run_on_writer.h"
#include "platform/sqlite/statement.h"

namespace models {
namespace {

using platform::Error;
using platform::Fail;
using platform::Result;
using platform::TimePoint;
using platform::sqlite::Connection;
using platform::sqlite::RunOnWriter;
using platform::sqlite::Statement;

// Tables beside the three, as the others are: a file made here still opens
// in a build without them.
constexpr std::string_view kCreateNotificationTables[] = {
    R"(CREATE TABLE IF NOT EXISTS "notification_targets" ()"
    R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "kind" VARCHAR NOT NULL, )"
    R"("url" VARCHAR NOT NULL, "events" INTEGER NOT NULL, "created_at" TIMESTAMP NOT NULL, )"
    R"("last_delivery" TIMESTAMP, "last_error" VARCHAR))",
    R"(CREATE TABLE IF NOT EXISTS "notification_target_captures" ()"
    R"("target_id" INTEGER NOT NULL, "capture_id" INTEGER NOT NULL, )"
    R"(PRIMARY KEY ("target_id", "capture_id")))",
    R"(CREATE TABLE IF NOT EXISTS "notification_outbox" ()"
    R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "target_id" INTEGER NOT NULL, )"
    R"("event" VARCHAR NOT NULL, "capture_id" INTEGER NOT NULL, "mapscore_id" INTEGER, )"
    R"("reason" VARCHAR NOT NULL DEFAULT '', "happened_at" TIMESTAMP NOT NULL, )"
    R"("attempts" INTEGER NOT NULL DEFAULT 0, "next_attempt_at" TIMESTAMP NOT NULL, )"
    R"("given_up" BOOLEAN NOT NULL DEFAULT 0))",
    R"(CREATE INDEX IF NOT EXISTS "notification_outbox_by_target" ON "notification_outbox" )"
    R"(("target_id", "given_up"))",
};

Result<> Finish(Statement& statement) {
  while (TRY(statement.Step())) {
  }
  return {};
}

Result<> Run(Connection& connection, std::string_view sql,
             const std::function<void(Statement&)>& bind) {
  Statement statement = TRY(connection.Prepare(sql));
  bind(statement);
  return Finish(statement);
}

// A row of kSelectTargets; its captures are read apart.
Result<NotificationTarget> ReadTarget(const Statement& row) {
  NotificationTarget target;
  target.ID = row.Int64(0);
  const std::optional<NotificationFormat> format = FormatFromName(row.TextView(1));
  if (!format) return Fail(Error::Other("notification target has an unknown kind"));
  target.Format = *format;
  target.Url = row.Text(2);
  target.Events = row.Int64(3);
  target.Created = TRY(ParseTimeText(row.TextView(4)));
  if (const std::string last = row.Text(5); !last.empty()) {
    target.LastDelivery = TRY(ParseTimeText(last));
  }
  target.LastError = row.Text(6);
  target.Waiting = row.Int64(7);
  target.GivenUp = row.Int64(8);
  return target;
}

constexpr std::string_view kSelectTargets =
    R"(SELECT "target"."id", "target"."kind", "target"."url", "target"."events", )"
    R"("target"."created_at", "target"."last_delivery", "target"."last_error", )"
    R"((SELECT count(*) FROM "notification_outbox" AS "o" WHERE "o"."target_id" = "target"."id" )"
    R"(AND NOT "o"."given_up"), )"
    R"((SELECT count(*) FROM "notification_outbox" AS "o" WHERE "o"."target_id" = "target"."id" )"
    R"(AND "o"."given_up") FROM "notification_targets" AS "target")";

Result<> ReadCaptureIDs(Connection& connection, NotificationTarget& target) {
  Statement statement = TRY(connection.Prepare(
      R"(SELECT "capture_id" FROM "notification_target_captures" WHERE "target_id" = ? )"
      R"(ORDER BY "capture_id")"));
  statement.Bind(target.ID);
  while (TRY(statement.Step())) target.CaptureIDs.push_back(statement.Int64(0));
  return {};
}

}  // namespace

Result<> CreateNotificationTables(Connection& connection) {
  for (std::string_view sql : kCreateNotificationTables) {
    TRY(Run(connection, sql, [](Statement&) {}));
  }
  return {};
}

Result<> QueueNotificationOn(Connection& connection, const NotificationEvent& event) {
  const std::string at = TRY(TimeText(event.At));
  return Run(
      connection,
      R"(INSERT INTO "notification_outbox" ("target_id", "event", "capture_id", "mapscore_id", )"
      R"("reason", "happened_at", "next_attempt_at") SELECT "target"."id", ?, ?, ?, ?, ?, ? )"
      R"(FROM "notification_targets" AS "target" WHERE ("target"."events" & ?) != 0 AND )"
      R"((NOT EXISTS (SELECT 1 FROM "notification_target_captures" AS "c" WHERE )"
      R"("c"."target_id" = "target"."id") OR EXISTS (SELECT 1 FROM )"
      R"("notification_target_captures" AS "c" WHERE "c"."target_id" = "target"."id" AND )"
      R"("c"."capture_id" = ?)) ORDER BY "target"."id")",
      [&](Statement& statement) {
        statement.Bind(EventName(event.Kind)).Bind(event.CaptureID);
        if (event.MapScoreID == 0) {
          statement.BindNull();
        } else {
          statement.Bind(event.MapScoreID);
        }
        statement.Bind(event.Reason)
            .Bind(at)
            .Bind(at)
            .Bind(static_cast<int64_t>(event.Kind))
            .Bind(event.CaptureID);
      });
}

Result<std::shared_ptr<NotificationStore>> NotificationStore::Of(
    std::shared_ptr<Persistence> store) {
  auto* sqlite = dynamic_cast<SQLitePersistence*>(store.get());
  if (sqlite == nullptr) return Fail(Error::Other("notifications need the SQLite store"));
  return std::make_shared<NotificationStore>(std::move(store), sqlite->Pool());
}

Result<> NotificationStore::AddTarget(NotificationTarget& target) {
  target.Created = TimePoint::Now();
  const std::string created = TRY(TimeText(target.Created));
  int64_t id = 0;
  TRY(RunOnWriter(pool_, [&](Connection& connection) -> Result<> {
    {
      Statement insert = TRY(connection.Prepare(
          R"(INSERT INTO "notification_targets" ("kind", "url", "events", "created_at") )"
          R"(VALUES (?, ?, ?, ?) RETURNING "id")"));
      insert.Bind(FormatName(target.Format)).Bind(target.Url).Bind(target.Events).Bind(created);
      if (TRY(insert.Step())) id = insert.Int64(0);
      TRY(Finish(insert));
    }
    for (int64_t capture : target.CaptureIDs) {
      TRY(Run(connection,
              R"(INSERT OR IGNORE INTO "notification_target_captures" ("target_id", "capture_id") )"
              R"(VALUES (?, ?))",
              [&](Statement& statement) { statement.Bind(id).Bind(capture); }));
    }
    return {};
  }));
  target.ID = id;
  return {};
}

Result<std::vector<NotificationTarget>> NotificationStore::GetTargets() {
  auto connection = TRY(pool_.Acquire());
  static const std::string sql = std::string(kSelectTargets) + R"( ORDER BY "target"."id")";
  std::vector<NotificationTarget> targets;
  {
    Statement statement = TRY(connection->Prepare(sql));
    while (TRY(statement.Step())) targets.push_back(TRY(ReadTarget(statement)));
  }
  for (NotificationTarget& target : targets) TRY(ReadCaptureIDs(*connection, target));
  return targets;
}

Result<NotificationTarget> NotificationStore::GetTarget(int64_t id) {
  auto connection = TRY(pool_.Acquire());
  static const std::string sql = std::string(kSelectTargets) + R"( WHERE "target"."id" = ?)";
  NotificationTarget target;
  {
    Statement statement = TRY(connection->Prepare(sql));
    statement.Bind(id);
    if (!TRY(statement.Step())) return Fail(Error::NotFound("notification target not found"));
    target = TRY(ReadTarget(statement));
    TRY(Finish(statement));
  }
  TRY(ReadCaptureIDs(*connection, target));
  return target;
}

Result<> NotificationStore::DeleteTarget(int64_t id) {
  return RunOnWriter(pool_, [&](Connection& connection) -> Result<> {
    for (std::string_view sql : {
             R"(DELETE FROM "notification_outbox" WHERE "target_id" = ?)",
             R"(DELETE FROM "notification_target_captures" WHERE "target_id" = ?)",
             R"(DELETE FROM "notification_targets" WHERE "id" = ?)",
         }) {
      TRY(Run(connection, sql, [&](Statement& statement) { statement.Bind(id); }));
    }
    return {};
  });
}

Result<std::vector<OutboxEntry>> NotificationStore::GetDue(TimePoint now, size_t limit) {
  const std::string now_text = TRY(TimeText(now));
  auto connection = TRY(pool_.Acquire());
  Statement statement = TRY(connection->Prepare(
      R"(SELECT "o"."id", "o"."target_id", "t"."kind", "t"."url", "o"."event", "o"."capture_id", )"
      R"("o"."mapscore_id", "o"."reason", "o"."happened_at", "o"."attempts" )"
      R"(FROM "notification_outbox" AS "o" JOIN "notification_targets" AS "t" )"
      R"(ON "t"."id" = "o"."target_id" WHERE "o"."id" IN (SELECT min("id") FROM )"
      R"("notification_outbox" WHERE NOT "given_up" GROUP BY "target_id") AND )"
      R"("o"."next_attempt_at" <= ? ORDER BY "o"."id" LIMIT ?)"));
  statement.Bind(now_text).Bind(static_cast<int64_t>(limit));
  std::vector<OutboxEntry> due;
  while (TRY(statement.Step())) {
    const auto format = FormatFromName(statement.TextView(2));
    const auto kind = EventFromName(statement.TextView(4));
    if (!format || !kind) continue;  // written by a later build: not ours to send
    due.push_back({.ID = statement.Int64(0),
                   .TargetID = statement.Int64(1),
                   .Format = *format,
                   .Url = statement.Text(3),
                   .Event = {.Kind = *kind,
                             .CaptureID = statement.Int64(5),
                             .MapScoreID = statement.Int64(6),
                             .Reason = statement.Text(7),
                             .At = TRY(ParseTimeText(statement.TextView(8)))},
                   .Attempts = statement.Int64(9)});
  }
  return due;
}

Result<> NotificationStore::MarkDelivered(const OutboxEntry& entry, TimePoint at) {
  const std::string at_text = TRY(TimeText(at));
  return RunOnWriter(pool_, [&](Connection& connection) -> Result<> {
    TRY(Run(connection, R"(DELETE FROM "notification_outbox" WHERE "id" = ?)",
            [&](Statement& statement) { statement.Bind(entry.ID); }));
    return Run(connection,
               R"(UPDATE "notification_targets" SET "last_delivery" = ? WHERE "id" = ?)",
               [&](Statement& statement) { statement.Bind(at_text).Bind(entry.TargetID); });
  });
}

Result<> NotificationStore::MarkFailed(const OutboxEntry& entry, const std::string& error,
                                       TimePoint retry_at) {
  const std::string retry_text = TRY(TimeText(retry_at));
  return RunOnWriter(pool_, [&](Connection& connection) -> Result<> {
    TRY(Run(connection,
            R"(UPDATE "notification_outbox" SET "attempts" = "attempts" + 1, )"
            R"("next_attempt_at" = ? WHERE "id" = ?)",
            [&](Statement& statement) { statement.Bind(retry_text).Bind(entry.ID); }));
    return Run(connection, R"(UPDATE "notification_targets" SET "last_error" = ? WHERE "id" = ?)",
               [&](Statement& statement) { statement.Bind(error).Bind(entry.TargetID); });
  });
}

Result<> NotificationStore::MarkGivenUp(const OutboxEntry& entry, const std::string& error) {
  return RunOnWriter(pool_, [&](Connection& connection) -> Result<> {
    TRY(Run(connection,
            R"(UPDATE "notification_outbox" SET "given_up" = 1, "attempts" = "attempts" + 1 )"
            R"(WHERE "id" = ?)",
            [&](Statement& statement) { statement.Bind(entry.ID); }));
    return Run(connection, R"(UPDATE "notification_targets" SET "last_error" = ? WHERE "id" = ?)",
               [&](Statement& statement) { statement.Bind(error).Bind(entry.TargetID); });
  });
}

Result<int64_t> NotificationStore::OutboxLength() {
  auto connection = TRY(pool_.Acquire());
  Statement statement = TRY(
      connection->Prepare(R"(SELECT count(*) FROM "notification_outbox" WHERE NOT "given_up")"));
  int64_t length = 0;
  if (TRY(statement.Step())) length = statement.Int64(0);
  TRY(Finish(statement));
  return length;
}

}  // namespace models
