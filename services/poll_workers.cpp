#include "services/poll_workers.h"

#include <algorithm>
#include <boost/asio/post.hpp>

namespace services {

namespace asio = boost::asio;

PollWorkers::PollWorkers(size_t threads) {
  try {
    for (size_t i = 0; i < std::max<size_t>(threads, 1); ++i) {
      loops_.push_back(std::make_unique<Loop>());
      loops_.back()->thread = std::thread([&io = loops_.back()->io] { io.run(); });
    }
  } catch (...) {
    Stop();
    throw;
  }
}

PollWorkers::~PollWorkers() {
  Take(0);
  Stop();
}

void PollWorkers::Stop() {
  for (const auto& loop : loops_) {
    loop->keep_running.reset();  // run() returns once what is queued is done
    if (loop->thread.joinable()) loop->thread.join();
  }
}

void PollWorkers::Release(std::unique_ptr<models::StatusQuerier> querier) {
  // The socket's timer may still have a handler on its way; closing the
  // socket on any other thread would race with it.
  const asio::any_io_executor executor = querier->executor();
  asio::post(executor, [querier = std::move(querier)] {});
}

std::span<const std::unique_ptr<models::StatusQuerier>> PollWorkers::Take(size_t count) {
  while (queriers_.size() > count) {
    Release(std::move(queriers_.back()));
    queriers_.pop_back();
  }
  while (queriers_.size() < count) {
    asio::io_context& loop = loops_[queriers_.size() % loops_.size()]->io;
    queriers_.push_back(std::make_unique<models::StatusQuerier>(loop.get_executor()));
  }
  return queriers_;
}

}  // namespace services
