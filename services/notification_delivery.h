#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "models/notification_store.h"
#include "platform/error.h"
#include "platform/net/http_client.h"

namespace services {

// A message as it goes on the wire.
struct ComposedMessage {
  std::string content_type;
  std::string body;
};

// Makes the message of one outbox row. A kNotFound failure (a capture deleted
// since) makes delivery give the row up; any other is retried as a failed send.
using NotificationComposer =
    std::function<platform::Result<ComposedMessage>(const models::OutboxEntry&)>;

// Sends the outbox, apart from polling and pages: a thread of its own looks
// for due rows and hands them to `slots` sender threads, at most one row of a
// target at a time, so a receiver that hangs holds one slot until the client's
// time-out and delays no other target. A 2xx answer delivers a row (it leaves
// the outbox); any other answer or failure is tried again as
// NextNotificationAttempt says (honouring Retry-After), then given up with a
// log line that names the target by id, never by its URL. Delivery is at
// least once: a row sent but not yet marked when the process dies is sent
// again after the restart.
class NotificationDelivery {
 public:
  struct Settings {
    size_t slots = 8;
    // How often the outbox is read for due rows when nothing wakes delivery.
    std::chrono::milliseconds scan_interval{1'000};
    platform::net::HttpClientSettings client;
  };

  // Starts the threads.
  NotificationDelivery(std::shared_ptr<models::NotificationStore> store,
                       NotificationComposer compose, Settings settings);
  // Stops: sends in flight are cut short and their rows stay to be sent
  // after the next start; then the threads are joined.
  ~NotificationDelivery();
  NotificationDelivery(const NotificationDelivery&) = delete;
  NotificationDelivery& operator=(const NotificationDelivery&) = delete;

 private:
  void Dispatch();
  void SendAll();
  void Deliver(const models::OutboxEntry& entry);

  const std::shared_ptr<models::NotificationStore> store_;
  const NotificationComposer compose_;
  const Settings settings_;
  std::atomic<bool> stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<models::OutboxEntry> queue_;  // handed out, not yet taken by a slot
  std::set<int64_t> busy_targets_;          // of rows queued or in flight
  bool reading_ = false;                    // the dispatcher reads the outbox
  std::set<int64_t> finished_while_reading_;
  std::vector<std::thread> senders_;
  std::thread dispatcher_;
};

}  // namespace services
