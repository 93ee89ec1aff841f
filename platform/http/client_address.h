#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/http/request.h"

namespace platform::http {

// The address a request counts as coming from. Normally the peer's
// (Request::remote_address). When the peer is `trusted_proxy`, a reverse
// proxy that appends the address of its own client to X-Forwarded-For, the
// last address of that list counts instead: the one the proxy wrote, which a
// client cannot forge, whatever it put before it. A missing or malformed last
// hop leaves the proxy's own address. An empty `trusted_proxy` trusts no one.
// Addresses come back in ParseIpAddress's form.
std::string ClientAddress(const Request& r, std::string_view trusted_proxy);

// `text` as the canonical text of an IPv4 or IPv6 address ("127.0.0.1",
// "::1"; an IPv4-mapped IPv6 address as its IPv4 address, so that one client
// has one form whether it reached a dual-stack socket or not). Fails with
// kInvalidInput and "not an IP address: <text>" for anything else, host names
// included.
Result<std::string> ParseIpAddress(std::string_view text);

}  // namespace platform::http
