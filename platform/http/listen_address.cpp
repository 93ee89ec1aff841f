#include "platform/http/listen_address.h"

#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

namespace platform::http {
namespace {

constexpr uint16_t kDefaultPort = 80;

struct HostPort {
  std::string_view host;
  std::string_view port;
};

Result<HostPort> SplitHostPort(std::string_view text) {
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return Fail(Error::Other("missing port in address"));
  HostPort parts{.host = text.substr(0, colon), .port = text.substr(colon + 1)};
  if (text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return Fail(Error::Other("missing ']' in address"));
    if (close + 1 != colon) {
      bool colon_follows = close + 1 < text.size() && text[close + 1] == ':';
      return Fail(
          Error::Other(colon_follows ? "too many colons in address" : "missing port in address"));
    }
    parts.host = text.substr(1, close - 1);
  } else if (parts.host.find(':') != std::string_view::npos) {
    return Fail(Error::Other("too many colons in address"));
  }
  if (parts.host.find_first_of("[]") != std::string_view::npos ||
      parts.port.find_first_of("[]") != std::string_view::npos) {
    return Fail(Error::Other("unexpected bracket in address"));
  }
  return parts;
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
  HostPort parts = TRY(SplitHostPort(text));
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
