#include "models/cod4server_udp_socket.h"

#include <fmt/format.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "models/cod4server_address.h"
#include "models/cod4server_resolve.h"

namespace models {
namespace {

platform::Error SystemError(int errnum) {
  return platform::Error::Other(std::system_category().message(errnum));
}

platform::Error Timeout() { return platform::Error::Other("i/o timeout"); }

platform::Result<int> FamilyOf(std::string_view network) {
  if (network == "udp") return AF_UNSPEC;
  if (network == "udp4") return AF_INET;
  if (network == "udp6") return AF_INET6;
  return platform::Fail(platform::Error::Other(fmt::format("unknown network {}", network)));
}

}  // namespace

platform::Result<UdpSocket> UdpSocket::Dial(std::string_view network, std::string_view address,
                                            Deadline deadline) {
  const int family = TRY(FamilyOf(network));
  const platform::HostPort host_port = TRY(SplitServerAddress(address));
  const AddressList candidates = TRY(
      ResolveDatagram(std::string(host_port.host), std::string(host_port.port), family, deadline));
  int last_errno = 0;
  for (const addrinfo* candidate = candidates.get(); candidate; candidate = candidate->ai_next) {
    const int fd =
        socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
               candidate->ai_protocol);
    if (fd < 0) {
      last_errno = errno;
      continue;
    }
    if (connect(fd, candidate->ai_addr, candidate->ai_addrlen) == 0) return UdpSocket(fd);
    last_errno = errno;
    close(fd);
  }
  return platform::Fail(platform::Error::Other(
      fmt::format("dial {} {}: {}", network, address, SystemError(last_errno).message())));
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UdpSocket::~UdpSocket() {
  if (fd_ >= 0) close(fd_);
}

platform::Result<> UdpSocket::WaitFor(short events, Deadline deadline) {
  for (;;) {
    const auto remaining = deadline - std::chrono::steady_clock::now();
    if (remaining <= std::chrono::steady_clock::duration::zero()) return platform::Fail(Timeout());
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count();
    const timespec wait{.tv_sec = nanos / 1'000'000'000, .tv_nsec = nanos % 1'000'000'000};
    pollfd entry{.fd = fd_, .events = events, .revents = 0};
    const int ready = ppoll(&entry, 1, &wait, nullptr);
    if (ready > 0) return {};
    if (ready < 0 && errno != EINTR) return platform::Fail(SystemError(errno));
  }
}

platform::Result<> UdpSocket::Send(std::string_view datagram, Deadline deadline) {
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline) return platform::Fail(Timeout());
    if (send(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL) >= 0) return {};
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return platform::Fail(SystemError(errno));
    }
    TRY(WaitFor(POLLOUT, deadline));
  }
}

platform::Result<size_t> UdpSocket::Receive(std::span<char> buffer, Deadline deadline) {
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline) return platform::Fail(Timeout());
    const ssize_t received = recv(fd_, buffer.data(), buffer.size(), 0);
    if (received >= 0) return static_cast<size_t>(received);
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return platform::Fail(SystemError(errno));
    }
    TRY(WaitFor(POLLIN, deadline));
  }
}

}  // namespace models
