#pragma once

// Blocking calls made of the coroutines of this module.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <optional>

#include "platform/error.h"

namespace platform {

// Runs `query` to its end on an io_context of its own, on the calling thread,
// and returns its result. The only exception a query throws, a failed
// allocation, goes on to the caller.
template <typename T>
Result<T> RunToEnd(boost::asio::awaitable<Result<T>> query) {
  boost::asio::io_context io(1);
  std::optional<Result<T>> outcome;
  boost::asio::co_spawn(io, std::move(query),
                        [&outcome](std::exception_ptr exception, Result<T> result) {
                          if (exception) std::rethrow_exception(exception);
                          outcome = std::move(result);
                        });
  io.run();
  return std::move(*outcome);
}

}  // namespace platform
