/*
 * Runs the outbox with one dispatcher thread and a fixed set of sender threads, which share a
 * queue, a set of busy targets and one condition variable under a single mutex. The dispatcher
 * reads due rows and queues them; a sender takes a row, composes and posts it, and marks the
 * outcome in the store. Store calls and HTTP posts run with the mutex released, so a slow one does
 * not hold up the other threads.
 */
#include "services/notification_delivery.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/logger.h"
#include "services/notification_metrics.h"
#include "services/notification_retry.h"

namespace services {
namespace {

namespace log = platform::log;
using platform::TimePoint;

}  // namespace

NotificationDelivery::NotificationDelivery(std::shared_ptr<models::NotificationStore> store,
                                           NotificationComposer compose, Settings settings)
    : store_(std::move(store)), compose_(std::move(compose)), settings_(std::move(settings)) {
  // Zero slots still start one sender.
  for (size_t i = 0; i < std::max<size_t>(settings_.slots, 1); ++i) {
    senders_.emplace_back([this] { SendAll(); });
  }
  // The dispatcher starts last because it reads senders_.size() while the loop above fills the
  // vector without the mutex.
  dispatcher_ = std::thread([this] { Dispatch(); });
}

NotificationDelivery::~NotificationDelivery() {
  {
    // Set under the mutex so that a sender cannot see false and fall asleep just after the
    // notification. The flag is atomic as well because Deliver and the HTTP client read it without
    // the mutex.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  dispatcher_.join();
  for (std::thread& sender : senders_) sender.join();
}

void NotificationDelivery::Dispatch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // With 8 senders and 3 busy targets, 5 slots are free and 13 rows are asked for below. The
    // std::min keeps the unsigned subtraction from wrapping.
    const size_t free_slots = senders_.size() - std::min(senders_.size(), busy_targets_.size());
    if (free_slots > 0) {
      // Cleared before each read, so the set holds only targets whose send ended during that read.
      finished_while_reading_.clear();
      reading_ = true;
      lock.unlock();
      // Rows of busy targets come back too; asking for that many more keeps
      // the free slots fed.
      auto due = store_->GetDue(TimePoint::Now(), free_slots + senders_.size());
      if (auto length = store_->OutboxLength()) SetNotificationOutboxLength(*length);
      lock.lock();
      reading_ = false;
      if (!due) {
        log::Error("cannot read the notification outbox", {{"err", due.error()}});
      } else {
        for (models::OutboxEntry& entry : *due) {
          if (busy_targets_.size() >= senders_.size()) break;
          // A row of a target whose send ended during the read may be one
          // that was marked since: it waits for the next read.
          if (finished_while_reading_.contains(entry.TargetID)) continue;
          // The insert fails for a target that is already busy, including one queued earlier in
          // this same loop, so its further rows wait for a later read.
          if (!busy_targets_.insert(entry.TargetID).second) continue;
          queue_.push_back(std::move(entry));
        }
        changed_.notify_all();
      }
    }
    // Needs no predicate: a finished send, the time-out or a spurious wake-up all lead back to the
    // loop, which works out the free slots afresh.
    changed_.wait_for(lock, settings_.scan_interval);
  }
}

void NotificationDelivery::SendAll() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Stopping goes before queued rows; those are dropped from memory unmarked and so stay in the
    // outbox.
    if (stopping_) return;
    models::OutboxEntry entry = std::move(queue_.front());
    queue_.erase(queue_.begin());
    lock.unlock();
    Deliver(entry);
    lock.lock();
    // Released only after Deliver returns: any earlier, the dispatcher could queue the same row
    // again before its outcome is marked.
    busy_targets_.erase(entry.TargetID);
    if (reading_) finished_while_reading_.insert(entry.TargetID);
    changed_.notify_all();  // the dispatcher has a free slot
  }
}

void NotificationDelivery::Deliver(const models::OutboxEntry& entry) {
  const std::string target = std::to_string(entry.TargetID);
  const std::string_view event = models::EventName(entry.Event.Kind);
  auto give_up = [&](const std::string& why) {
    log::Error("notification given up",
               {{"target", target}, {"event", std::string(event)}, {"err", why}});
    CountNotification(entry.Format, entry.Event.Kind, "given_up");
    if (auto marked = store_->MarkGivenUp(entry, why); !marked) {
      log::Error("cannot mark a notification", {{"target", target}, {"err", marked.error()}});
    }
  };

  platform::Result<ComposedMessage> message = compose_(entry);
  // What is gone stays gone; a store that cannot read now may read later.
  if (!message && message.error().IsNotFound()) return give_up(message.error().message());
  // A composing failure other than kNotFound is passed on as a failed reply and so takes the same
  // retry path as a failed post.
  const platform::Result<platform::net::HttpReply> reply =
      message ? platform::net::PostHttp(entry.Url, message->content_type, message->body,
                                        settings_.client, &stopping_)
              : platform::Fail(message.error());
  // Only a send without a reply is dropped here; an answer that did arrive is still counted and
  // marked during a stop.
  if (!reply && stopping_) return;  // cut short: sent again after the next start
  const TimePoint now = TimePoint::Now();
  if (reply && reply->status >= 200 && reply->status < 300) {
    CountNotification(entry.Format, entry.Event.Kind, "delivered");
    if (auto marked = store_->MarkDelivered(entry, now); !marked) {
      log::Error("cannot mark a notification", {{"target", target}, {"err", marked.error()}});
    }
    return;
  }
  const std::string error =
      reply ? fmt::format("the target answered {}", reply->status) : reply.error().message();
  const auto next = NextNotificationAttempt(entry.Event.At, entry.Attempts, now,
                                            reply ? reply->retry_after : std::nullopt);
  if (!next) return give_up(error);
  CountNotification(entry.Format, entry.Event.Kind, "retried");
  log::Info("notification to be retried",
            {{"target", target}, {"event", std::string(event)}, {"err", error}});
  if (auto marked = store_->MarkFailed(entry, error, *next); !marked) {
    log::Error("cannot mark a notification", {{"target", target}, {"err", marked.error()}});
  }
}

}  // namespace services
