#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// Where a TCP listener binds.
struct ListenAddress {
  // A numeric IP address ("127.0.0.1", "::1"); empty for every interface, IPv4
  // and IPv6.
  std::string ip;
  // 0 lets the system choose a free port.
  uint16_t port = 0;

  friend bool operator==(const ListenAddress&, const ListenAddress&) = default;
};

// Reads a listen address in the forms a TCP listener accepts: "host:port",
// ":port" and "[v6]:port". The host is a numeric address or a name, which is
// resolved (ResolveNow) and whose first address is used; the port is a number
// or a service name, read by ParsePort ("http" is 80). An empty host means
// every interface and an empty port lets the system choose; the empty text
// means every interface on port 80. Fails with a message "listen tcp
// <address>: <reason>" when the text is malformed ("missing port in address",
// "too many colons in address", "unexpected bracket in address"), the port is
// out of range or unknown, or the host does not resolve.
Result<ListenAddress> ResolveListenAddress(std::string_view address);

// "listen tcp <address>", which starts every error about listening on
// `address`; the empty text shows as ":80".
std::string ListenErrorContext(std::string_view address);

}  // namespace platform
