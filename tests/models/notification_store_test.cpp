// The notification targets and the outbox: rows are written with the write
// that caused them, one per target that wants the event, and leave only when
// delivered.

#include "models/notification_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/sqlite_persistence.h"
#include "services/last_polls.h"
#include "services/record_status.h"
#include "tests/platform/sqlite/scratch_database.h"

namespace models {
namespace {

using platform::TimePoint;

TimePoint At(int64_t seconds) { return TimePoint::FromUnix(1'717'451'685 + seconds); }

constexpr int64_t Bits(std::initializer_list<NotificationEventKind> kinds) {
  int64_t bits = 0;
  for (NotificationEventKind kind : kinds) bits |= static_cast<int64_t>(kind);
  return bits;
}

class NotificationStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = NewSQLitePersistence(scratch_.Path()).value();
    notifications_ = NotificationStore::Of(store_).value();
  }

  int64_t NewCapture(std::string name) {
    Capture capture{.Host = "127.0.0.1", .Port = "28960", .Name = name, .Active = true};
    EXPECT_TRUE(store_->CreateCapture(capture).has_value());
    return capture.ID;
  }

  int64_t NewTarget(int64_t events, std::vector<int64_t> captures = {}) {
    NotificationTarget target{.Format = NotificationFormat::kWebhook,
                              .Url = "http://127.0.0.1:9/hook",
                              .Events = events,
                              .CaptureIDs = std::move(captures)};
    EXPECT_TRUE(notifications_->AddTarget(target).has_value());
    return target.ID;
  }

  // Each due row as "target event capture".
  std::vector<std::string> Due(TimePoint now = At(1'000'000)) {
    std::vector<std::string> due;
    const std::vector<OutboxEntry> entries = notifications_->GetDue(now, 100).value();
    for (const OutboxEntry& entry : entries) {
      due.push_back(std::to_string(entry.TargetID) + " " +
                    std::string(EventName(entry.Event.Kind)) + " " +
                    std::to_string(entry.Event.CaptureID));
    }
    return due;
  }

  platform::sqlite::testing::ScratchDatabase scratch_;
  std::shared_ptr<Persistence> store_;
  std::shared_ptr<NotificationStore> notifications_;
};

TEST_F(NotificationStoreTest, AnEventGoesToEachTargetThatWantsItAndFollowsItsCapture) {
  const int64_t scrim = NewCapture("scrim");
  const int64_t league = NewCapture("league");
  EXPECT_TRUE(store_
                  ->QueueNotification(
                      {.Kind = NotificationEventKind::kServerDown, .CaptureID = scrim, .At = At(0)})
                  .has_value())
      << "no target is not an error";
  EXPECT_TRUE(Due().empty());

  const int64_t all = NewTarget(Bits({NotificationEventKind::kServerDown}));
  const int64_t league_only = NewTarget(
      Bits({NotificationEventKind::kServerDown, NotificationEventKind::kMapEnd}), {league});
  NewTarget(Bits({NotificationEventKind::kMapEnd}));
  for (int64_t capture : {scrim, league}) {
    ASSERT_TRUE(store_
                    ->QueueNotification({.Kind = NotificationEventKind::kServerDown,
                                         .CaptureID = capture,
                                         .Reason = "no answer within 1 second",
                                         .At = At(1)})
                    .has_value());
  }
  // Each target's oldest row only: the league's row for `all` waits behind the scrim's.
  EXPECT_EQ(Due(), (std::vector<std::string>{
                       std::to_string(all) + " server_down " + std::to_string(scrim),
                       std::to_string(league_only) + " server_down " + std::to_string(league)}));
  EXPECT_EQ(notifications_->OutboxLength().value(), 3);
}

TEST_F(NotificationStoreTest, APollRecordsTheEndedMapInItsOwnTransactionOnly) {
  const int64_t capture = NewCapture("scrim");
  const int64_t target = NewTarget(Bits({NotificationEventKind::kMapEnd}));
  services::LastPolls polls;
  CoD4ServerStatus status;
  status.Score = {{.Name = "alice", .Points = 3, .Ping = 40}};
  status.MapName = "mp_crash";
  ASSERT_TRUE(services::RecordStatus(*store_, polls, capture, status, At(0)).has_value());
  EXPECT_TRUE(Due().empty()) << "the first map has not ended";

  // A poll that fails after its map change leaves no row behind.
  status.MapName = "mp_strike";
  const auto failed = store_->WriteTogether([&](Persistence& store) -> platform::Result<> {
    TRY(services::RecordStatus(store, polls, capture, status, At(10)));
    return platform::Fail(platform::Error::Other("disk gone"));
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(Due().empty());

  services::LastPolls fresh;  // as after the failure: read again from the store
  ASSERT_TRUE(services::RecordStatus(*store_, fresh, capture, status, At(20)).has_value());
  const auto due = notifications_->GetDue(At(20), 10).value();
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].TargetID, target);
  const Capture stored = store_->GetCapturesByID(capture).value();
  EXPECT_EQ(due[0].Event, (NotificationEvent{.Kind = NotificationEventKind::kMapEnd,
                                             .CaptureID = capture,
                                             .MapScoreID = stored.MapScores.front().ID,
                                             .At = At(20)}));
}

TEST_F(NotificationStoreTest, OnlyTheEndOfARunningCaptureIsQueued) {
  const int64_t capture = NewCapture("scrim");
  NewTarget(Bits({NotificationEventKind::kCaptureEnd}));
  ASSERT_TRUE(store_->EndCapture(capture, At(5)).has_value());
  ASSERT_TRUE(store_->EndCapture(capture, At(6)).has_value());  // moves the end time only
  EXPECT_EQ(notifications_->OutboxLength().value(), 1);
}

TEST_F(NotificationStoreTest, DeliveryStateIsKeptPerTarget) {
  const int64_t capture = NewCapture("scrim");
  const int64_t target = NewTarget(Bits({NotificationEventKind::kServerUp}));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(
        store_
            ->QueueNotification(
                {.Kind = NotificationEventKind::kServerUp, .CaptureID = capture, .At = At(i)})
            .has_value());
  }
  OutboxEntry first = notifications_->GetDue(At(10), 10).value().at(0);
  ASSERT_TRUE(notifications_->MarkFailed(first, "the target answered 500", At(100)).has_value());
  EXPECT_TRUE(Due(At(99)).empty()) << "a row waiting to be retried holds back the later ones";

  first = notifications_->GetDue(At(100), 10).value().at(0);
  EXPECT_EQ(first.Attempts, 1);
  ASSERT_TRUE(notifications_->MarkDelivered(first, At(100)).has_value());
  OutboxEntry second = notifications_->GetDue(At(100), 10).value().at(0);
  EXPECT_NE(second.ID, first.ID);
  ASSERT_TRUE(notifications_->MarkGivenUp(second, "gave up after 24 hours").has_value());

  const NotificationTarget shown = notifications_->GetTarget(target).value();
  EXPECT_EQ(shown.LastDelivery, At(100));
  EXPECT_EQ(shown.LastError, "gave up after 24 hours");
  EXPECT_EQ(shown.Waiting, 1);
  EXPECT_EQ(shown.GivenUp, 1);

  ASSERT_TRUE(notifications_->DeleteTarget(target).has_value());
  ASSERT_TRUE(notifications_->DeleteTarget(target).has_value()) << "a missing id is not an error";
  EXPECT_EQ(notifications_->OutboxLength().value(), 0);
  EXPECT_TRUE(notifications_->GetTarget(target).error().IsNotFound());
}

}  // namespace
}  // namespace models
