#include "platform/http/listen_address.h"

#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "platform/host_port.h"

namespace platform::http {
namespace {

constexpr uint16_t kDefaultPort = 80;

// `text` split into host and port; a stray bracket of either kind is
// "unexpected bracket in address".
Result<HostPort> SplitListenAddress(std::string_view text) {
  const auto parts = SplitHostPort(text);
  if (parts) return *parts;
  const HostPortError error = parts.error();
  const bool stray_bracket = error == HostPortError::kUnexpectedOpenBracket ||
                             error == HostPortError::kUnexpectedCloseBracket;
  return Fail(Error::Other(stray_bracket ? "unexpected bracket in address"
                                         : std::string(HostPortErrorText(error))));
}

using AddrInfoList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// getaddrinfo with its error turned into text.
Result<AddrInfoList> LookUp(const char* host, const char* service, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host, service, &hints, &list);
  if (rc != 0) {
    return Fail(Error::Other(rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc)));
  }
  return AddrInfoList(list, &freeaddrinfo);
}

uint16_t PortOf(const sockaddr* address) {
  if (address->sa_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
}

Result<uint16_t> ParsePort(std::string_view port) {
  if (port.empty()) return 0;
  if (std::string_view("0123456789+-").find(port.front()) != std::string_view::npos) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc() || end != port.data() + port.size() || value > 65535) {
      return Fail(Error::Other(fmt::format("invalid port \"{}\"", port)));
    }
    return static_cast<uint16_t>(value);
  }
  auto service = LookUp(nullptr, std::string(port).c_str(), AI_PASSIVE);
  if (!service) return Fail(Error::Other(fmt::format("unknown port \"{}\"", port)));
  return PortOf(service.value()->ai_addr);
}

// The first address of `host` in numeric form.
Result<std::string> ResolveHost(std::string_view host) {
  std::string name(host);
  auto list = LookUp(name.c_str(), nullptr, 0);
  if (!list) return Fail(list.error().Wrapped("lookup " + name));
  char numeric[NI_MAXHOST];
  const addrinfo* first = list.value().get();
  int rc = getnameinfo(first->ai_addr, first->ai_addrlen, numeric, sizeof numeric, nullptr, 0,
                       NI_NUMERICHOST);
  if (rc != 0) return Fail(Error::Other(fmt::format("lookup {}: {}", name, gai_strerror(rc))));
  return std::string(numeric);
}

Result<ListenAddress> Resolve(std::string_view text) {
  if (text.empty()) return ListenAddress{.ip = "", .port = kDefaultPort};
  HostPort parts = TRY(SplitListenAddress(text));
  ListenAddress address{.ip = "", .port = TRY(ParsePort(parts.port))};
  if (!parts.host.empty()) address.ip = TRY(ResolveHost(parts.host));
  return address;
}

}  // namespace

Result<ListenAddress> ResolveListenAddress(std::string_view address) {
  auto resolved = Resolve(address);
  if (!resolved) return Fail(resolved.error().Wrapped(ListenErrorContext(address)));
  return resolved;
}

std::string ListenErrorContext(std::string_view address) {
  return fmt::format("listen tcp {}", address.empty() ? ":80" : address);
}

}  // namespace platform::http
