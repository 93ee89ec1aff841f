#pragma once

#include <string_view>

#include "platform/error.h"
#include "platform/host_port.h"

namespace models {

// Splits a game server's "host:port", "[host]:port" or "[host%zone]:port" as
// platform::SplitHostPort does; the parts are views into `address`. Fails with
// "address <address>: <problem>", the problem in the words of
// platform::HostPortErrorText ("address ::1:28960: too many colons in
// address"). Host and port may be empty.
platform::Result<platform::HostPort> SplitServerAddress(std::string_view address);

}  // namespace models
