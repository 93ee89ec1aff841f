#pragma once

// The status query of models/cod4server.h as coroutines that wait on the
// network without holding a thread, so that many queries can share a few.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <string>
#include <vector>

#include "models/cod4server.h"
#include "platform/error.h"
#include "platform/net/udp_socket.h"

namespace models {

// Status queries of one server after another over one socket, which each
// query connects to the server it asks (platform/net/udp_socket.h): a reply is
// taken only from the address asked, and nothing of one query, neither a
// late datagram nor an error, counts for the next. The queries behave, and
// fail, as those of CoD4Server, one at a time, on the executor the value is
// made with; that executor must not run two of its handlers at once (a
// strand, or an io_context run by one thread). Holds one descriptor from the
// first query until the value goes away, and a read buffer; between queries
// the socket has no peer, so nothing reaches it.
class StatusQuerier {
 public:
  explicit StatusQuerier(const boost::asio::any_io_executor& executor);

  const boost::asio::any_io_executor& executor() const { return executor_; }

  // CoD4Server::GetServerStatus of `server`.
  boost::asio::awaitable<platform::Result<CoD4ServerStatus>> GetServerStatus(
      const CoD4Server& server);

  // CoD4Server::receiveData of `server`.
  boost::asio::awaitable<platform::Result<std::string>> ReceiveData(const CoD4Server& server);

 private:
  // The exchange of ReceiveData, which leaves the socket connected.
  boost::asio::awaitable<platform::Result<std::string>> Exchange(const CoD4Server& server);

  boost::asio::any_io_executor executor_;
  platform::UdpSocket socket_;
  std::vector<char> buffer_;  // one datagram
};

// CoD4Server::GetServerStatus, waiting on the calling coroutine's executor.
// That executor must not run two of its handlers at once: a strand, or an
// io_context run by one thread. The query costs one socket while it runs and,
// when the host is no numeric address, one short-lived thread for the lookup.
boost::asio::awaitable<platform::Result<CoD4ServerStatus>> AsyncGetServerStatus(CoD4Server server);

// CoD4Server::receiveData, on the same terms as AsyncGetServerStatus.
boost::asio::awaitable<platform::Result<std::string>> AsyncReceiveData(CoD4Server server);

}  // namespace models
