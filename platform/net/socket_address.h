#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/error.h"

namespace platform {

// An IPv4 or IPv6 socket address as the socket calls take it.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;

  sockaddr& address() { return reinterpret_cast<sockaddr&>(storage); }
  const sockaddr& address() const { return reinterpret_cast<const sockaddr&>(storage); }
};

struct AddressListDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
// The addresses a lookup found, in the system's order of preference.
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

// The socket address of the numeric IPv4 or IPv6 address `host` ("127.0.0.1",
// "::1"; no zone, no short IPv4 forms) and `port`. Fails with "host
// \"<host>\" is no numeric IP address" for any other text.
Result<SocketAddress> NumericSocketAddress(const std::string& host, uint16_t port);

// The port of an IPv4 or IPv6 socket address, in host byte order.
uint16_t PortOf(const sockaddr& address);

// Sets the port of an IPv4 or IPv6 socket address.
void SetPort(sockaddr& address, uint16_t port);

// "ip:port" of an IPv4 socket address, "[ip]:port" of an IPv6 one.
std::string SocketAddressText(const sockaddr& address);

}  // namespace platform
