#pragma once

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <span>

#include "models/capture.h"
#include "models/persistence.h"
#include "platform/error.h"
#include "platform/stop_signal.h"
#include "services/live_status.h"

namespace services {

// The background poller: every `interval` it reads all captures and asks each
// active capture's game server for its status, many at once; for each reply
// it records a new map score when a later map start is reported, and upserts
// every player's score and ping on the current map score.
class Scanner {
 public:
  // At most this many polls of a scan are in flight at once, each holding one
  // socket for about a second (its reply's deadline): so a scan of 10,000
  // captures takes about five seconds, well within the ten-second interval,
  // and holds 2,048 descriptors and some 20 MiB of buffers at most. Where the
  // open-file limit is low, a quarter of it is the bound instead: the HTTP
  // server takes at most half, and the probes and the store keep the rest.
  static constexpr size_t kMaxPollsInFlight = 2048;

  // The threads that run the polls' coroutines and their store calls. The
  // store calls are short and SQLite writes one at a time, so a few suffice.
  static constexpr size_t kThreads = 4;

  // `interval` must be positive. Each poll's outcome goes to `live`.
  Scanner(std::shared_ptr<models::Persistence> p, std::chrono::nanoseconds interval,
          std::shared_ptr<platform::StopSignal> done, std::shared_ptr<LiveStatusBoard> live)
      : p(std::move(p)), done(std::move(done)), interval(interval), live(std::move(live)) {}

  // Runs the scan loop: the first scan one interval after the call, then on a
  // fixed grid, with at most one tick held while a scan runs. The calling
  // thread waits for the ticks; kThreads threads of the scanner's own run the
  // polls. Returns when `done` is raised; it is looked at only while waiting,
  // so a scan in progress always runs to its end. Failures are logged and
  // never end the loop.
  void Scan();

 private:
  // One scan over the capture list read at its start: every active capture is
  // polled once, at most PollsInFlight() at a time, on `threads`. Returns when
  // every poll has ended.
  void ScanOnce(const boost::asio::any_io_executor& threads);

  // Polls captures[next++] until the list is used up, logging each failure.
  // Both must outlive the coroutine.
  boost::asio::awaitable<void> PollFrom(std::span<const models::Capture> captures,
                                        std::atomic<size_t>& next);

  // Polls one capture and records what it found. Returns the first failure;
  // what was stored before it stays. A reply without players is not a failure:
  // the map score is recorded when one is due, and no scores are written.
  boost::asio::awaitable<platform::Result<>> fetchInformation(models::Capture capture);

  std::shared_ptr<models::Persistence> p;
  std::shared_ptr<platform::StopSignal> done;
  std::chrono::nanoseconds interval;
  std::shared_ptr<LiveStatusBoard> live;
};

// How many polls of a scan may be in flight at once: kMaxPollsInFlight, or a
// quarter of the open-file limit when that is less (one at least).
size_t PollsInFlight();

// A scanner over the store `p` that scans every `interval` (positive) until
// `done` is raised, telling `live` what each poll found (a board of its own
// when none is given). Run its Scan() on a thread of its own.
std::unique_ptr<Scanner> NewScanner(
    std::shared_ptr<models::Persistence> p, std::chrono::nanoseconds interval,
    std::shared_ptr<platform::StopSignal> done,
    std::shared_ptr<LiveStatusBoard> live = std::make_shared<LiveStatusBoard>());

}  // namespace services
