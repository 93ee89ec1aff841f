#pragma once

// Blocking calls made of the coroutines of this module.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <exception>
#include <future>

#include "platform/error.h"
#include "platform/net/shared_io.h"

namespace platform {

// Runs `query` to its end on a strand of the shared I/O threads (SharedIo)
// while the calling thread waits, and returns its result. The only exception
// a query throws, a failed allocation or a failure to set up the shared
// event loop, goes on to the caller. Must not be called from a coroutine of
// the shared threads, which would wait for itself.
template <typename T>
Result<T> RunToEnd(boost::asio::awaitable<Result<T>> query) {
  std::promise<Result<T>> outcome;
  std::future<Result<T>> result = outcome.get_future();
  // The completion owns the promise, so nothing of the waiting thread is
  // touched once the result is handed over.
  boost::asio::co_spawn(
      boost::asio::make_strand(SharedIo()), std::move(query),
      [outcome = std::move(outcome)](std::exception_ptr exception, Result<T> value) mutable {
        if (exception) {
          outcome.set_exception(exception);
        } else {
          outcome.set_value(std::move(value));
        }
      });
  return result.get();
}

}  // namespace platform
