#include "platform/net/socket_address.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>

#include <array>

#include "platform/net/host_port.h"

namespace platform {

Result<SocketAddress> NumericSocketAddress(const std::string& host, uint16_t port) {
  SocketAddress socket_address;
  if (auto* v4 = reinterpret_cast<sockaddr_in*>(&socket_address.storage);
      inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    socket_address.length = sizeof(sockaddr_in);
    return socket_address;
  }
  if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&socket_address.storage);
      inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    socket_address.length = sizeof(sockaddr_in6);
    return socket_address;
  }
  return Fail(Error::Other(fmt::format("host \"{}\" is no numeric IP address", host)));
}

uint16_t PortOf(const sockaddr& address) {
  if (address.sa_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

void SetPort(sockaddr& address, uint16_t port) {
  if (address.sa_family == AF_INET6) {
    reinterpret_cast<sockaddr_in6&>(address).sin6_port = htons(port);
  } else {
    reinterpret_cast<sockaddr_in&>(address).sin_port = htons(port);
  }
}

std::string SocketAddressText(const sockaddr& address) {
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (address.sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text.data(),
              text.size());
  } else {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text.data(),
              text.size());
  }
  return JoinHostPort(text.data(), PortOf(address));
}

}  // namespace platform
