#pragma once

// The status query of models/cod4server.h as coroutines that wait on the
// network without holding a thread, so that many queries can share a few.

#include <boost/asio/awaitable.hpp>
#include <string>

#include "models/cod4server.h"
#include "platform/error.h"

namespace models {

// CoD4Server::GetServerStatus, waiting on the calling coroutine's executor.
// That executor must not run two of its handlers at once: a strand, or an
// io_context run by one thread. The query costs one socket while it runs and,
// when the host is no numeric address, one short-lived thread for the lookup.
boost::asio::awaitable<platform::Result<CoD4ServerStatus>> AsyncGetServerStatus(CoD4Server server);

// CoD4Server::receiveData, on the same terms as AsyncGetServerStatus.
boost::asio::awaitable<platform::Result<std::string>> AsyncReceiveData(CoD4Server server);

}  // namespace models
