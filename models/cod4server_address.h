#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace models {

struct HostPort {
  std::string host;  // without the brackets of an IPv6 literal
  std::string port;
};

// Splits "host:port", "[host]:port" or "[host%zone]:port" at its last colon.
// Fails, with an error that names the address, when the port is missing, when
// a host without brackets holds a colon ("::1:28960": "too many colons in
// address"), or when brackets are out of place. Host and port may be empty.
platform::Result<HostPort> SplitHostPort(std::string_view address);

}  // namespace models
