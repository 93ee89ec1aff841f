#pragma once

#include <boost/asio/thread_pool.hpp>
#include <cstddef>

namespace platform {

// The threads on which the blocking calls of this module (RunToEnd) run
// their coroutines, shared by every call: a call costs its own sockets and
// nothing else, where an event loop of its own would cost descriptors and
// fail once the file limit is reached. Started on first use, with
// kSharedIoThreads threads; it lives until the process ends.
inline constexpr size_t kSharedIoThreads = 2;
boost::asio::thread_pool& SharedIo();

}  // namespace platform
