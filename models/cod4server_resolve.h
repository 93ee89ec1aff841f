#pragma once

#include <netdb.h>

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "platform/error.h"

namespace models {

struct AddressListDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

// The datagram addresses of `host` and `port` of address family `family`
// (AF_UNSPEC for any). A port of digits must lie in 0 to 65535, and no port may
// hold a NUL byte ("invalid port" and the quoted port); other port texts are
// looked up as service names ("unknown port"). A host that holds a NUL byte
// fails with "lookup <quoted host>: invalid host". A numeric host is read at
// once. Any other host is resolved on a thread of its own while the coroutine
// waits, no later than `deadline`: then the error is "lookup <host>: i/o
// timeout" and the lookup finishes unobserved. Other failures carry the
// resolver's own text.
//
// Runs on the calling coroutine's executor, which must not run two of its
// handlers at once (a strand, or an io_context run by one thread).
boost::asio::awaitable<platform::Result<AddressList>> ResolveDatagram(
    std::string host, std::string port, int family, std::chrono::steady_clock::time_point deadline);

}  // namespace models
