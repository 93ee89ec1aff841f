/*
 * Keeps, for each capture, the start of its current run of failed polls and turns that into at
 * most one down event and one up event per run. The mutex guards only this map; events are queued
 * after it is released, so a slow store does not block the polls of other captures.
 */
#include "services/notification_server_watch.h"

#include <string>

#include "platform/logger.h"
#include "services/poll_failure.h"

namespace services {
namespace {

void Queue(models::Persistence& p, models::NotificationEvent event) {
  if (auto queued = p.QueueNotification(event); !queued) {
    platform::log::Error("cannot queue a notification",
                         {{"event", std::string(models::EventName(event.Kind))},
                          {"capture", std::to_string(event.CaptureID)},
                          {"err", queued.error()}});
  }
}

}  // namespace

void ServerDownWatch::Failed(models::Persistence& p, int64_t captureID,
                             const platform::Error& error, platform::TimePoint at) {
  {
    std::lock_guard lock(mutex_);
    // try_emplace leaves an existing entry alone, so `since` stays the first failure of the run.
    Failing& failing = failing_.try_emplace(captureID, Failing{.since = at}).first->second;
    const auto down_for = std::chrono::nanoseconds(at.NanosSince(failing.since));
    // Failures at 0, 60 and 119 seconds queue nothing, one at 120 does, and later ones are silent.
    if (failing.reported || down_for < kServerDownAfter) return;
    // Set under the same lock as the test, so two threads cannot both report the run.
    failing.reported = true;
  }
  Queue(p, {.Kind = models::NotificationEventKind::kServerDown,
            .CaptureID = captureID,
            .Reason = std::string(DescribePollFailure(error).Reason),
            .At = at});
}

void ServerDownWatch::Answered(models::Persistence& p, int64_t captureID, platform::TimePoint at) {
  {
    std::lock_guard lock(mutex_);
    const auto failing = failing_.find(captureID);
    if (failing == failing_.end()) return;
    const bool reported = failing->second.reported;
    // A run too short to be reported is forgotten too, so the next failure starts again from zero.
    failing_.erase(failing);
    if (!reported) return;
  }
  Queue(p, {.Kind = models::NotificationEventKind::kServerUp, .CaptureID = captureID, .At = at});
}

}  // namespace services
