#include "platform/systemd_notify.h"

#include <systemd/sd-daemon.h>

#include <cstdint>

namespace platform {

void NotifyReady() { sd_notify(0, "READY=1"); }

void NotifyStopping() { sd_notify(0, "STOPPING=1"); }

std::optional<std::chrono::microseconds> WatchdogInterval() {
  uint64_t usec = 0;
  // Positive only when WATCHDOG_USEC is set for this very process.
  if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return std::nullopt;
  return std::chrono::microseconds(usec);
}

void FeedWatchdog(std::chrono::microseconds interval, const std::function<bool()>& alive,
                  StopSignal& stop) {
  const auto period = interval / 2;
  auto next = std::chrono::steady_clock::now();
  while (!stop.WaitUntil(next)) {
    if (!alive()) return;
    sd_notify(0, "WATCHDOG=1");
    next += period;
  }
}

}  // namespace platform
