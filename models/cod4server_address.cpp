#include "models/cod4server_address.h"

#include <fmt/format.h>

namespace models {

platform::Result<HostPort> SplitHostPort(std::string_view address) {
  const auto failure = [&](std::string_view problem) {
    return platform::Fail(platform::Error::Other(fmt::format("address {}: {}", address, problem)));
  };
  const size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return failure("missing port in address");

  std::string_view host;
  size_t no_open_from = 0;   // no '[' may stand at or after this position
  size_t no_close_from = 0;  // nor a ']'
  if (address.starts_with('[')) {
    const size_t close = address.find(']');
    if (close == std::string_view::npos) return failure("missing ']' in address");
    if (close + 1 == address.size()) return failure("missing port in address");
    if (close + 1 != colon) {
      return failure(address[close + 1] == ':' ? "too many colons in address"
                                               : "missing port in address");
    }
    host = address.substr(1, close - 1);
    no_open_from = 1;
    no_close_from = close + 1;
  } else {
    host = address.substr(0, colon);
    if (host.find(':') != std::string_view::npos) return failure("too many colons in address");
  }
  if (address.find('[', no_open_from) != std::string_view::npos) {
    return failure("unexpected '[' in address");
  }
  if (address.find(']', no_close_from) != std::string_view::npos) {
    return failure("unexpected ']' in address");
  }
  return HostPort{std::string(host), std::string(address.substr(colon + 1))};
}

}  // namespace models
