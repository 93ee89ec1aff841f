#include "models/cod4server_address.h"

#include <fmt/format.h>

namespace models {

platform::Result<platform::HostPort> SplitServerAddress(std::string_view address) {
  const auto parts = platform::SplitHostPort(address);
  if (!parts) {
    return platform::Fail(platform::Error::Other(
        fmt::format("address {}: {}", address, platform::HostPortErrorText(parts.error()))));
  }
  return *parts;
}

}  // namespace models
