#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/notification_event.h"
#include "models/persistence.h"
#include "platform/error.h"
#include "platform/sqlite/connection.h"
#include "platform/sqlite/connection_pool.h"
#include "platform/time_point.h"

namespace models {

// Where notifications go. Url holds a secret (a Discord webhook carries its
// token in the path): it is read only to send, and never logged or shown.
struct NotificationTarget {
  int64_t ID = 0;  // 0 until stored
  NotificationFormat Format = NotificationFormat::kWebhook;
  std::string Url;
  int64_t Events = 0;               // NotificationEventKind bits
  std::vector<int64_t> CaptureIDs;  // the captures it follows; empty for all
  platform::TimePoint Created;
  // What delivery has made of it so far (read, never written by AddTarget).
  std::optional<platform::TimePoint> LastDelivery;
  std::string LastError;
  int64_t Waiting = 0;  // outbox rows still to be sent
  int64_t GivenUp = 0;  // outbox rows that delivery gave up on

  bool Wants(NotificationEventKind kind) const {
    return (Events & static_cast<int64_t>(kind)) != 0;
  }
};

// One message owed to one target.
struct OutboxEntry {
  int64_t ID = 0;
  int64_t TargetID = 0;
  NotificationFormat Format = NotificationFormat::kWebhook;
  std::string Url;
  NotificationEvent Event;
  int64_t Attempts = 0;  // failed sends so far
};

// Creates the tables of targets and of the outbox where they do not exist,
// on `connection` (inside the store's creation of its tables). An existing
// table is left as it is.
platform::Result<> CreateNotificationTables(platform::sqlite::Connection& connection);

// Writes one outbox row for each target that wants `event` and follows its
// capture, by one statement on `connection`: inside the write that caused the
// event, it commits with that write or not at all. No target that wants it is
// not an error, and writes nothing.
platform::Result<> QueueNotificationOn(platform::sqlite::Connection& connection,
                                       const NotificationEvent& event);

// The targets and the outbox on the store's SQLite file, through the store's
// own connections (so writes queue for its one writer). Values are bound.
class NotificationStore {
 public:
  // `store` must be the SQLite store (NewSQLitePersistence); it is kept alive
  // for as long as this is.
  static platform::Result<std::shared_ptr<NotificationStore>> Of(
      std::shared_ptr<Persistence> store);

  // Stores a new target (ID 0) and writes its id into target.ID; Created is
  // set to now. The URL and format are stored as given: checking them is the
  // caller's.
  platform::Result<> AddTarget(NotificationTarget& target);

  // Every target in the order of their ids, each with its delivery state.
  // None is not an error.
  platform::Result<std::vector<NotificationTarget>> GetTargets();

  // One target with its delivery state; a missing id fails with kNotFound.
  platform::Result<NotificationTarget> GetTarget(int64_t id);

  // Deletes the target and every outbox row it still had. A missing id is
  // not an error.
  platform::Result<> DeleteTarget(int64_t id);

  // The rows due at `now` that delivery has not given up on, oldest first,
  // at most `limit`, and for each target only its oldest due row: a target's
  // messages go out one at a time, in order.
  platform::Result<std::vector<OutboxEntry>> GetDue(platform::TimePoint now, size_t limit);

  // The row was sent and acknowledged: it leaves the outbox, and its target's
  // last delivery becomes `at`. A row already gone is not an error.
  platform::Result<> MarkDelivered(const OutboxEntry& entry, platform::TimePoint at);

  // The send failed with `error` (words, never the URL): the row is tried
  // again at `retry_at`, its attempts counted one up, and the target keeps
  // `error` as its last. A row already gone is not an error.
  platform::Result<> MarkFailed(const OutboxEntry& entry, const std::string& error,
                                platform::TimePoint retry_at);

  // Delivery gave up on the row after `error`: it stays, marked, so that the
  // page counts it, and is never sent again.
  platform::Result<> MarkGivenUp(const OutboxEntry& entry, const std::string& error);

  // The rows still to be sent, over all targets.
  platform::Result<int64_t> OutboxLength();

  NotificationStore(std::shared_ptr<Persistence> owner, platform::sqlite::ConnectionPool& pool)
      : owner_(std::move(owner)), pool_(pool) {}

 private:
  std::shared_ptr<Persistence> owner_;  // owns pool_
  platform::sqlite::ConnectionPool& pool_;
};

}  // namespace models
