#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <span>

#include "models/capture.h"
#include "models/cod4server.h"
#include "models/cod4server_async.h"
#include "models/persistence.h"
#include "platform/error.h"
#include "platform/stop_signal.h"
#include "platform/time_point.h"
#include "services/captures_by_server.h"
#include "services/last_polls.h"
#include "services/live_status.h"
#include "services/notification_server_watch.h"
#include "services/poll_workers.h"

namespace services {

// The background poller: every `interval` it reads all captures and asks the
// game server of the active ones for its status, many servers at once and
// each server once, however many captures follow it; each capture records
// from that reply a new map score when a new map has started, and every
// player's score and ping on its current map score.
class Scanner {
 public:
  // At most this many polls of a scan are in flight at once, each lasting
  // about a second (its reply's deadline) on the socket of its worker, which
  // keeps it from poll to poll and from scan to scan: so a scan of 10,000
  // captures takes about five seconds, well within the ten-second interval,
  // and 2,048 descriptors and some 20 MiB of buffers are held at most. Where
  // the open-file limit is low, a quarter of it is the bound instead: the HTTP
  // server takes at most half, and the probes and the store keep the rest.
  static constexpr size_t kMaxPollsInFlight = 2048;

  // The threads that run the polls' coroutines and their store calls, one
  // event loop each (services/poll_workers.h). The store calls are short and
  // SQLite writes one at a time, so a few suffice.
  static constexpr size_t kThreads = 4;

  // `interval` must be positive. Each poll's outcome goes to `live`.
  Scanner(std::shared_ptr<models::Persistence> p, std::chrono::nanoseconds interval,
          std::shared_ptr<platform::StopSignal> done, std::shared_ptr<LiveStatusBoard> live)
      : p(std::move(p)), done(std::move(done)), interval(interval), live(std::move(live)) {}

  // Runs the scan loop: the first scan one interval after the call, then on a
  // fixed grid, with at most one tick held while a scan runs. The calling
  // thread waits for the ticks; kThreads threads of the scanner's own run the
  // polls. Returns when `done` is raised: at once while waiting, else when
  // the polls in flight have ended (they finish their writes; no further
  // poll of the scan starts). Failures are logged and never end the loop.
  void Scan();

  // A scan that ends no poll for this long is stuck: a poll takes a few
  // seconds at most (its reply's deadline and a few store calls).
  static constexpr std::chrono::seconds kStallLimit{60};

  // Whether the scanner works: it waits for its next tick, or its scan began
  // or ended a poll less than kStallLimit before `now`. Safe from any thread.
  bool Responsive(std::chrono::steady_clock::time_point now) const;

 private:
  // One scan over the capture list read at its start: the server of every
  // active capture is polled once, at most PollsInFlight() servers at a time,
  // by as many of `workers`. Returns when every poll has ended.
  void ScanOnce(PollWorkers& workers);

  // Polls servers[next++] through `querier`, on its executor, until the list
  // is used up or `done` is raised, and has each of its captures record the
  // reply, logging each capture's failure. All three must outlive the
  // coroutine.
  boost::asio::awaitable<void> PollFrom(std::span<const ServerCaptures> servers,
                                        std::atomic<size_t>& next, models::StatusQuerier& querier);

  // One status query of the server at `host`:`port` through `querier`; fails
  // with "server or port is empty" when either is, or with the query's error.
  static boost::asio::awaitable<platform::Result<models::CoD4ServerStatus>> QueryServer(
      models::StatusQuerier& querier, std::string host, std::string port);

  // Records for one capture what the poll of its server, asked at `asked`,
  // found: the query's error, or the reply (services/record_status.h).
  // Returns the first failure; what was stored before it stays. A reply
  // without players is not a failure: the map score is recorded when one is
  // due, and no scores are written.
  platform::Result<> fetchInformation(const models::Capture& capture,
                                      const platform::Result<models::CoD4ServerStatus>& status,
                                      platform::TimePoint asked);

  // Notes, for Responsive, that the scan has moved on.
  void NoteProgress();

  std::shared_ptr<models::Persistence> p;
  std::shared_ptr<platform::StopSignal> done;
  std::chrono::nanoseconds interval;
  std::atomic<bool> scanning_ = false;
  std::atomic<std::chrono::steady_clock::rep> progress_ = 0;  // steady_clock ticks
  std::shared_ptr<LiveStatusBoard> live;
  LastPolls last_polls_;        // what each capture's next poll compares with
  ServerDownWatch down_watch_;  // queues server_down and server_up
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
