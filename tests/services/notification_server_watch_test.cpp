#include "services/notification_server_watch.h"

#include <gtest/gtest.h>

#include "models/notification_store.h"
#include "models/sqlite_persistence.h"
#include "tests/platform/sqlite/scratch_database.h"

namespace services {
namespace {

using models::NotificationEventKind;
using platform::TimePoint;

TimePoint At(int64_t seconds) { return TimePoint::FromUnix(1'717'451'685 + seconds); }

TEST(ServerDownWatchTest, TwoMinutesOfFailuresAreDownAndTheNextAnswerIsUp) {
  platform::sqlite::testing::ScratchDatabase scratch;
  auto store = models::NewSQLitePersistence(scratch.Path()).value();
  auto notifications = models::NotificationStore::Of(store).value();
  models::NotificationTarget target{
      .Url = "http://127.0.0.1:9/",
      .Events = static_cast<int64_t>(NotificationEventKind::kServerDown) |
                static_cast<int64_t>(NotificationEventKind::kServerUp)};
  ASSERT_TRUE(notifications->AddTarget(target).has_value());
  models::Capture flaky{.Host = "127.0.0.1", .Port = "1", .Name = "flaky", .Active = true};
  models::Capture down{.Host = "127.0.0.1", .Port = "2", .Name = "down", .Active = true};
  ASSERT_TRUE(store->CreateCapture(flaky).has_value());
  ASSERT_TRUE(store->CreateCapture(down).has_value());
  const platform::Error timed_out =
      platform::Error::Of(platform::Error::Kind::kTimedOut, "timeout");

  ServerDownWatch watch;
  for (int64_t second : {0, 60, 110}) watch.Failed(*store, flaky.ID, timed_out, At(second));
  watch.Answered(*store, flaky.ID, At(115));  // back before two minutes: nothing to tell
  watch.Failed(*store, flaky.ID, timed_out, At(200));
  for (int64_t second : {0, 60, 119}) watch.Failed(*store, down.ID, timed_out, At(second));
  EXPECT_EQ(notifications->OutboxLength().value(), 0);

  for (int64_t second : {120, 130, 500}) watch.Failed(*store, down.ID, timed_out, At(second));
  watch.Answered(*store, down.ID, At(600));
  watch.Answered(*store, down.ID, At(610));

  std::vector<models::NotificationEvent> events;
  for (auto due = notifications->GetDue(At(10'000), 10).value(); !due.empty();
       due = notifications->GetDue(At(10'000), 10).value()) {
    events.push_back(due.front().Event);
    ASSERT_TRUE(notifications->MarkDelivered(due.front(), At(10'000)).has_value());
  }
  EXPECT_EQ(events,
            (std::vector<models::NotificationEvent>{
                {.Kind = NotificationEventKind::kServerDown,
                 .CaptureID = down.ID,
                 .Reason = "no answer within 1 second",
                 .At = At(120)},
                {.Kind = NotificationEventKind::kServerUp, .CaptureID = down.ID, .At = At(600)},
            }));
}

}  // namespace
}  // namespace services
