#pragma once

#include <chrono>
#include <memory>

#include "models/capture.h"
#include "models/persistence.h"
#include "platform/error.h"
#include "platform/stop_signal.h"

namespace services {

// The background poller: every `interval` it reads all captures and, one
// after another, asks each active capture's game server for its status,
// records a new map score when a later map start is reported, and upserts
// every player's score and ping on the current map score.
class Scanner {
 public:
  // `interval` must be positive.
  Scanner(std::shared_ptr<models::Persistence> p, std::chrono::nanoseconds interval,
          std::shared_ptr<platform::StopSignal> done)
      : p(std::move(p)), done(std::move(done)), interval(interval) {}

  // Runs the scan loop on the calling thread: the first scan one interval
  // after the call, then on a fixed grid, with at most one tick held while a
  // scan runs. Returns when `done` is raised; it is looked at only while
  // waiting, so a scan in progress always runs to its end. Failures are logged
  // and never end the loop.
  void Scan();

 private:
  // One scan over the capture list read at its start.
  void ScanOnce();

  // Polls one capture and records what it found. Returns the first failure.
  // A reply without players is not a failure: the map score is recorded when
  // one is due, and no scores are written.
  platform::Result<> fetchInformation(const models::Capture& capture);

  std::shared_ptr<models::Persistence> p;
  std::shared_ptr<platform::StopSignal> done;
  std::chrono::nanoseconds interval;
};

// A scanner over the store `p` that scans every `interval` (positive) until
// `done` is raised. Run its Scan() on a thread of its own.
std::unique_ptr<Scanner> NewScanner(std::shared_ptr<models::Persistence> p,
                                    std::chrono::nanoseconds interval,
                                    std::shared_ptr<platform::StopSignal> done);

}  // namespace services
