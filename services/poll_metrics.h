#pragma once

#include <chrono>

namespace services {

// Counts one poll of a capture in scorekeeper_polls_total (outcome "ok" or
// "failed") and its wall time in scorekeeper_poll_duration_seconds.
void CountPoll(bool ok, std::chrono::steady_clock::duration took);

}  // namespace services
