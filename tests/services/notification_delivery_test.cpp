// Delivery of the outbox to receivers of our own on loopback, through the
// real store and the real client.

#include "services/notification_delivery.h"

#include <gtest/gtest.h>

#include <thread>

#include "models/sqlite_persistence.h"
#include "tests/platform/sqlite/scratch_database.h"
#include "tests/support/notification_receiver.h"

namespace services {
namespace {

using namespace std::chrono_literals;
using models::NotificationEventKind;
using platform::TimePoint;
using testing_support::NotificationReceiver;

class NotificationDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = models::NewSQLitePersistence(scratch_.Path()).value();
    notifications_ = models::NotificationStore::Of(store_).value();
    models::Capture capture{.Host = "127.0.0.1", .Port = "28960", .Name = "scrim", .Active = true};
    ASSERT_TRUE(store_->CreateCapture(capture).has_value());
    capture_ = capture.ID;
  }

  int64_t Target(const NotificationReceiver& receiver) {
    models::NotificationTarget target{
        .Format = models::NotificationFormat::kWebhook,
        .Url = receiver.Url(),
        .Events = static_cast<int64_t>(NotificationEventKind::kServerUp)};
    EXPECT_TRUE(notifications_->AddTarget(target).has_value());
    return target.ID;
  }

  // One server_up event, `age` old, for every target; its reason tells the
  // messages apart.
  void Queue(std::string reason, std::chrono::seconds age = 0s) {
    const TimePoint now = TimePoint::Now();
    ASSERT_TRUE(store_
                    ->QueueNotification({.Kind = NotificationEventKind::kServerUp,
                                         .CaptureID = capture_,
                                         .Reason = std::move(reason),
                                         .At = TimePoint::FromUnix(now.seconds - age.count())})
                    .has_value());
  }

  std::unique_ptr<NotificationDelivery> Start(std::chrono::milliseconds total_timeout = 10s) {
    return std::make_unique<NotificationDelivery>(
        notifications_,
        [](const models::OutboxEntry& entry) -> platform::Result<ComposedMessage> {
          if (entry.Event.Reason == "gone") {
            return platform::Fail(platform::Error::NotFound("capture not found"));
          }
          return ComposedMessage{"text/plain", entry.Event.Reason};
        },
        NotificationDelivery::Settings{
            .slots = 2,
            .scan_interval = 20ms,
            .client = {.connect_timeout = 2s, .total_timeout = total_timeout}});
  }

  // Waits until the target has no row left to send, or 10 seconds.
  bool Drained(int64_t target) {
    for (int i = 0; i < 500; ++i) {
      if (notifications_->GetTarget(target).value().Waiting == 0) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  static std::vector<std::string> Bodies(const NotificationReceiver& receiver) {
    std::vector<std::string> bodies;
    for (const auto& request : receiver.Requests()) bodies.push_back(request.body);
    return bodies;
  }

  platform::sqlite::testing::ScratchDatabase scratch_;
  std::shared_ptr<models::Persistence> store_;
  std::shared_ptr<models::NotificationStore> notifications_;
  int64_t capture_ = 0;
};

TEST_F(NotificationDeliveryTest, EachMessageGoesOnceInOrderAndLeavesTheOutbox) {
  NotificationReceiver receiver;
  const int64_t target = Target(receiver);
  for (std::string body : {"one", "two", "three"}) Queue(body);
  auto delivery = Start();
  ASSERT_TRUE(Drained(target));
  std::this_thread::sleep_for(100ms);  // room for a second send, which must not come
  EXPECT_EQ(Bodies(receiver), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(receiver.Requests().front().content_type, "text/plain");
  EXPECT_TRUE(notifications_->GetTarget(target).value().LastDelivery.has_value());
}

TEST_F(NotificationDeliveryTest, AFailureWaitsItsTurnAndRetryAfterIsHonoured) {
  NotificationReceiver failing, limiting;
  failing.Script({{.status = 500}});
  limiting.Script({{.status = 429, .headers = "Retry-After: 1\r\n"}, {.status = 200}});
  const int64_t failing_target = Target(failing);
  const int64_t limiting_target = Target(limiting);
  Queue("hello");
  auto delivery = Start();
  ASSERT_TRUE(Drained(limiting_target));
  EXPECT_EQ(Bodies(limiting), (std::vector<std::string>{"hello", "hello"}));

  // The 500 is tried again in 30 seconds, not at once.
  const models::NotificationTarget failed = notifications_->GetTarget(failing_target).value();
  EXPECT_EQ(failed.LastError, "the target answered 500");
  EXPECT_EQ(failed.Waiting, 1);
  EXPECT_EQ(failing.Requests().size(), 1u);
  EXPECT_TRUE(notifications_->GetDue(TimePoint::Now(), 10).value().empty());
}

TEST_F(NotificationDeliveryTest, AHangingTargetDelaysNoOther) {
  NotificationReceiver hanging, answering;
  hanging.Script({{.hang = true}});
  Target(hanging);
  const int64_t answering_target = Target(answering);
  Queue("first");
  Queue("second");
  auto delivery = Start(60s);
  ASSERT_TRUE(Drained(answering_target));
  EXPECT_EQ(Bodies(answering), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(hanging.Requests().size(), 1u) << "one slot, one message at a time";
  delivery.reset();  // cuts the hanging send short; its row stays
  EXPECT_EQ(notifications_->OutboxLength().value(), 2);
}

TEST_F(NotificationDeliveryTest, OldOrUnreadableMessagesAreGivenUp) {
  NotificationReceiver failing;
  failing.Script({{.status = 503}});
  const int64_t target = Target(failing);
  Queue("a day old", 24h);
  Queue("gone");
  auto delivery = Start();
  ASSERT_TRUE(Drained(target));
  const models::NotificationTarget shown = notifications_->GetTarget(target).value();
  EXPECT_EQ(shown.GivenUp, 2);
  EXPECT_EQ(shown.LastError, "capture not found");
  EXPECT_EQ(Bodies(failing), (std::vector<std::string>{"a day old"}));
}

}  // namespace
}  // namespace services
