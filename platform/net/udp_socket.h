#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "platform/error.h"

namespace platform {

// A connected datagram socket whose every operation waits no later than one
// deadline. Closed when the value goes away.
//
// The socket and its operations run on the calling coroutine's executor, which
// must not run two of its handlers at once (a strand, or an io_context run by
// one thread).
class UdpSocket {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // Resolves "host:port" for `network` ("udp", "udp4" or "udp6") and connects
  // to the first address that accepts, all before `deadline`. The address is
  // split by SplitAddress, its port read by ParsePort and its host resolved by
  // Resolve. Connecting sends nothing. Fails with "unknown network <network>",
  // with the error of SplitAddress, ParsePort or Resolve, or, when no address
  // can be connected, with "dial <network> <address>: <the last cause>".
  static boost::asio::awaitable<Result<UdpSocket>> Dial(std::string_view network,
                                                        std::string_view address,
                                                        Deadline deadline);

  UdpSocket(UdpSocket&& other) noexcept = default;
  UdpSocket& operator=(UdpSocket&&) = delete;
  ~UdpSocket();

  // Sets the deadline of every later Send and Receive. Once it passes, the
  // operation under way, and any later one, fails with "i/o timeout". Set it
  // once.
  void SetDeadline(Deadline deadline);

  // Sends `datagram` whole. Fails with "i/o timeout" at the deadline or with
  // the socket's error text.
  boost::asio::awaitable<Result<>> Send(std::string_view datagram);

  // Receives one datagram into `buffer` and returns its length; the part of a
  // longer datagram that does not fit is lost. Once the deadline has passed,
  // only a datagram that is already there is taken, 64 at most; without one
  // it fails with "i/o timeout". Fails with the socket's error text (such as "Connection
  // refused" after the peer reported its port closed).
  boost::asio::awaitable<Result<size_t>> Receive(std::span<char> buffer);

 private:
  // The socket and the timer that cancels its operations at the deadline; the
  // timer's handler holds them until it has run.
  struct State {
    explicit State(const boost::asio::any_io_executor& executor)
        : socket(executor), timer(executor) {}
    boost::asio::ip::udp::socket socket;
    boost::asio::steady_timer timer;
    Deadline deadline = Deadline::max();
    int late_reads = 0;  // reads past the deadline
  };

  explicit UdpSocket(std::shared_ptr<State> state) : state_(std::move(state)) {}

  // A datagram that has already arrived, without waiting.
  Result<size_t> ReceiveQueued(std::span<char> buffer);

  // The result of an operation that ended with `error`.
  Result<> Outcome(const boost::system::error_code& error) const;

  std::shared_ptr<State> state_;
};

}  // namespace platform
