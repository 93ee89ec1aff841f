#pragma once

#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "models/cod4server_async.h"

namespace services {

// The threads that run the scanner's polls, and the status queriers of its
// workers, each on a strand of its own. A querier outlives its scan, so that
// its socket serves the polls of every scan rather than being opened for
// each poll.
class PollWorkers {
 public:
  explicit PollWorkers(size_t threads);

  // Closes every querier on its own strand, then waits for the threads to
  // finish what they hold. No worker may be running.
  ~PollWorkers();

  // `count` queriers: those of the last call first, then new ones. Queriers
  // beyond `count` are closed. No worker may be running.
  std::span<const std::unique_ptr<models::StatusQuerier>> Take(size_t count);

 private:
  // Closes `querier` on its strand, after any of its handlers still queued.
  static void Release(std::unique_ptr<models::StatusQuerier> querier);

  boost::asio::thread_pool threads_;
  std::vector<std::unique_ptr<models::StatusQuerier>> queriers_;
};

}  // namespace services
