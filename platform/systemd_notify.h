#pragma once

// Messages to systemd for a service of Type=notify. Without systemd (no
// NOTIFY_SOCKET in the environment) each of them does nothing.

#include <chrono>
#include <functional>
#include <optional>

#include "platform/stop_signal.h"

namespace platform {

// READY=1: start-up is complete and the service serves.
void NotifyReady();

// STOPPING=1: the service has begun its stop.
void NotifyStopping();

// How often systemd wants to hear WATCHDOG=1 from this process (WatchdogSec
// of the unit); none when it wants nothing.
std::optional<std::chrono::microseconds> WatchdogInterval();

// Sends WATCHDOG=1 every half of `interval` for as long as `alive()` says
// the service works, until `stop` is raised. Once `alive()` says no, it
// sends nothing more, and systemd restarts the service when the interval
// has passed. `alive` is called on the calling thread.
void FeedWatchdog(std::chrono::microseconds interval, const std::function<bool()>& alive,
                  StopSignal& stop);

}  // namespace platform
