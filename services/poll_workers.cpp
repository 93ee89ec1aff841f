#include "services/poll_workers.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

namespace services {

namespace asio = boost::asio;

PollWorkers::PollWorkers(size_t threads) : threads_(threads) {}

PollWorkers::~PollWorkers() {
  Take(0);
  threads_.join();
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
    queriers_.push_back(
        std::make_unique<models::StatusQuerier>(asio::make_strand(threads_.get_executor())));
  }
  return queriers_;
}

}  // namespace services
