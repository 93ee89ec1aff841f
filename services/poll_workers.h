#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "models/cod4server_async.h"

namespace services {

// The threads that run the scanner's polls, one event loop each, and the
// status queriers of its workers, spread over the loops in turn. A loop is
// run by its one thread, so a worker needs no strand, and what a worker's
// socket reports wakes the thread that runs the worker. A querier outlives
// its scan, so that its socket serves the polls of every scan rather than
// being opened for each poll.
class PollWorkers {
 public:
  // Starts `threads` threads (one at least). Throws as std::thread does when
  // the system refuses one.
  explicit PollWorkers(size_t threads);

  // Closes every querier on its own loop, then stops the loops once they have
  // finished what they hold. No worker may be running.
  ~PollWorkers();

  // `count` queriers: those of the last call first, then new ones. Queriers
  // beyond `count` are closed. No worker may be running.
  std::span<const std::unique_ptr<models::StatusQuerier>> Take(size_t count);

 private:
  struct Loop {
    boost::asio::io_context io{1};  // run by one thread
    // Keeps run() going between scans.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_running{
        io.get_executor()};
    std::thread thread;
  };

  // Lets each loop end once it has run what is queued, and waits for it.
  void Stop();

  // Closes `querier` on its loop, after any of its handlers still queued.
  static void Release(std::unique_ptr<models::StatusQuerier> querier);

  std::vector<std::unique_ptr<Loop>> loops_;
  std::vector<std::unique_ptr<models::StatusQuerier>> queriers_;
};

}  // namespace services
