#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "models/persistence.h"
#include "platform/error.h"
#include "platform/time_point.h"

namespace services {

// Tells from each capture's polls when its server is down and when it is
// back, and queues server_down and server_up in the store's outbox. What it
// knows lives in memory: after a restart, a server that is still down is
// reported again once it has failed for kServerDownAfter. Safe from any
// thread.
class ServerDownWatch {
 public:
  // Polls that fail for this long, with no answer between, make the server down.
  static constexpr std::chrono::seconds kServerDownAfter{120};

  // A poll of capture `captureID`'s server failed at `at` with `error`: the
  // first failure for kServerDownAfter queues server_down, with the reason in
  // words (services/poll_failure.h). A failure to queue is logged.
  void Failed(models::Persistence& p, int64_t captureID, const platform::Error& error,
              platform::TimePoint at);

  // The server answered at `at`: when it had been reported down, server_up is
  // queued. A failure to queue is logged.
  void Answered(models::Persistence& p, int64_t captureID, platform::TimePoint at);

 private:
  struct Failing {
    platform::TimePoint since;
    bool reported = false;
  };
  std::mutex mutex_;
  std::unordered_map<int64_t, Failing> failing_;
};

}  // namespace services
