/*
 * Publishes the send counter and the outbox gauge in the shared Prometheus registry. Each metric
 * is registered on the first call through a function-local static, which C++ initialises once even
 * when sender threads race.
 */
#include "services/notification_metrics.h"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>

#include <string>

#include "platform/metrics.h"

namespace services {

// Each new combination of labels creates a lasting time series, so `outcome` should stay a small
// fixed set of words and never carry error text.
void CountNotification(models::NotificationFormat kind, models::NotificationEventKind event,
                       std::string_view outcome) {
  static auto& sends = prometheus::BuildCounter()
                           .Name("scorekeeper_notifications_total")
                           .Help("Sends of notifications, by target kind, event and outcome")
                           .Register(platform::metrics::Registry());
  // Add finds the series of the labels when it exists already.
  sends
      .Add({{"kind", std::string(models::FormatName(kind))},
            {"event", std::string(models::EventName(event))},
            {"outcome", std::string(outcome)}})
      .Increment();
}

void SetNotificationOutboxLength(int64_t length) {
  // Add with no labels yields the single series, so the static refers to the gauge itself and not
  // to its family.
  static auto& outbox = prometheus::BuildGauge()
                            .Name("scorekeeper_notification_outbox_length")
                            .Help("Notifications waiting to be sent")
                            .Register(platform::metrics::Registry())
                            .Add({});
  outbox.Set(static_cast<double>(length));
}

}  // namespace services
