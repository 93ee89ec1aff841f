#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string_view>

#include "platform/error.h"

namespace models {

// A connected datagram socket whose every operation waits no later than a
// deadline. Closed when the value goes away.
class UdpSocket {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // Resolves "host:port" for `network` ("udp", "udp4" or "udp6") and connects
  // to the first address that accepts, all before `deadline`. Connecting sends
  // nothing. Fails on a malformed address, an unknown network, a failed or late
  // resolution, or when no address can be connected, with the cause's text.
  static platform::Result<UdpSocket> Dial(std::string_view network, std::string_view address,
                                          Deadline deadline);

  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&&) = delete;
  ~UdpSocket();

  // Sends `datagram` whole. Fails with "i/o timeout" at the deadline or with
  // the socket's error text.
  platform::Result<> Send(std::string_view datagram, Deadline deadline);

  // Receives one datagram into `buffer` and returns its length; the part of a
  // longer datagram that does not fit is lost. Fails with "i/o timeout" once
  // the deadline has passed, or with the socket's error text (such as
  // "Connection refused" after the peer reported its port closed).
  platform::Result<size_t> Receive(std::span<char> buffer, Deadline deadline);

 private:
  explicit UdpSocket(int fd) : fd_(fd) {}

  // Waits until the socket is ready for `events` (poll flags) or the deadline.
  platform::Result<> WaitFor(short events, Deadline deadline);

  int fd_;
};

}  // namespace models
