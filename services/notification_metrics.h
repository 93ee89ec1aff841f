#pragma once

#include <cstdint>
#include <string_view>

#include "models/notification_event.h"

namespace services {

// Counts one send of a notification in scorekeeper_notifications_total by
// the target's kind, the event and the outcome: "delivered", "retried"
// (failed, to be tried again) or "given_up".
void CountNotification(models::NotificationFormat kind, models::NotificationEventKind event,
                       std::string_view outcome);

// Sets scorekeeper_notification_outbox_length: the messages still to be sent.
void SetNotificationOutboxLength(int64_t length);

}  // namespace services
