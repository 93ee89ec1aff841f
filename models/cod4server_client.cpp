#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "models/cod4server.h"
#include "models/cod4server_udp_socket.h"
#include "models/cod4server_whitespace.h"

namespace models {
namespace {

// Four bytes of 255, "getstatus" and its terminating zero, 14 bytes in all.
constexpr std::string_view kStatusRequest{"\xFF\xFF\xFF\xFFgetstatus\0", 14};

// One read takes at most this much of a datagram.
constexpr size_t kDatagramBuffer = 8192;

// A status reply is a few kilobytes; whatever comes past this is dropped.
constexpr size_t kReplyLimit = 64 * 1024;

}  // namespace

platform::Result<CoD4Server> NewCOD4ServerStatus(std::string server, std::string port,
                                                 std::chrono::nanoseconds timeout) {
  if (server.empty() || port.empty()) {
    return platform::Fail(platform::Error::Other("server or port is empty"));
  }
  return CoD4Server{
      .server = std::move(server), .port = std::move(port), .protocol = "udp", .timeout = timeout};
}

platform::Result<CoD4ServerStatus> CoD4Server::GetServerStatus() const {
  const std::string reply = TRY(receiveData());
  return parseServerData(reply);
}

platform::Result<std::string> CoD4Server::receiveData() const {
  using Clock = std::chrono::steady_clock;
  const std::string address = fmt::format("{}:{}", server, port);
  auto socket = UdpSocket::Dial(protocol, address, Clock::now() + timeout);
  if (!socket) return platform::Fail(socket.error().Wrapped("could not connect to server"));

  const UdpSocket::Deadline deadline = Clock::now() + timeout;
  if (auto sent = socket->Send(kStatusRequest, deadline); !sent) {
    return platform::Fail(sent.error().Wrapped("failed to send data to server"));
  }

  // Every datagram until the deadline (or a socket error) is read; only the
  // first kReplyLimit bytes are kept.
  std::string reply;
  std::array<char, kDatagramBuffer> buffer;
  platform::Result<size_t> received;
  while ((received = socket->Receive(buffer, deadline))) {
    reply.append(buffer.data(), std::min(*received, kReplyLimit - reply.size()));
  }
  if (TrimWhiteSpace(reply).empty()) {
    return platform::Fail(received.error().Wrapped("no data received from server"));
  }
  return reply;
}

}  // namespace models
