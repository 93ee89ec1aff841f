#include "platform/http/client_address.h"

#include <boost/asio/ip/address.hpp>

#include "platform/text/ascii.h"

namespace platform::http {

Result<std::string> ParseIpAddress(std::string_view text) {
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(std::string(text), ec);
  if (ec) return Fail(Error::InvalidInput("not an IP address: " + std::string(text)));
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6())
        .to_string();
  }
  return address.to_string();
}

std::string ClientAddress(const Request& r, std::string_view trusted_proxy) {
  if (trusted_proxy.empty() || r.remote_address != trusted_proxy) return r.remote_address;
  std::string_view last_hop;
  auto [first, last] = r.equal_range("X-Forwarded-For");
  for (auto field = first; field != last; ++field) {
    const std::string_view value = field->value();
    const size_t comma = value.rfind(',');
    last_hop = comma == std::string_view::npos ? value : value.substr(comma + 1);
  }
  auto forwarded = ParseIpAddress(TrimSpacesAndTabs(last_hop));
  return forwarded ? *std::move(forwarded) : r.remote_address;
}

}  // namespace platform::http
