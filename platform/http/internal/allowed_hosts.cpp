#include "platform/http/internal/allowed_hosts.h"

#include <algorithm>
#include <optional>

#include "platform/net/host_port.h"
#include "platform/text/ascii.h"

namespace platform::http {
namespace {

namespace ip = boost::asio::ip;

std::string Normalized(std::string_view name) {
  if (name.ends_with('.')) name.remove_suffix(1);
  std::string lower(name);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  });
  return lower;
}

// The host part of a Host field: "name", "name:port", "[v6]" or "[v6]:port";
// none when malformed.
std::optional<std::string_view> HostOf(std::string_view field) {
  auto split = SplitHostPort(field);
  if (split) return split->host;
  if (split.error() != HostPortError::kMissingPort) return std::nullopt;
  if (field.starts_with('[')) {
    if (!field.ends_with(']')) return std::nullopt;
    return field.substr(1, field.size() - 2);
  }
  return field;
}

// An IPv4 client of a dual-stack socket shows as ::ffff:a.b.c.d.
ip::address Unmapped(const ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return ip::make_address_v4(ip::v4_mapped, address.to_v6());
  }
  return address;
}

}  // namespace

AllowedHosts AllowedHosts::FromSetting(std::string_view setting) {
  AllowedHosts allowed;
  while (!setting.empty()) {
    size_t comma = setting.find(',');
    std::string_view name = TrimSpacesAndTabs(setting.substr(0, comma));
    setting.remove_prefix(comma == std::string_view::npos ? setting.size() : comma + 1);
    if (!name.empty()) allowed.names_.push_back(Normalized(name));
  }
  return allowed;
}

bool AllowedHosts::Allows(std::string_view host, const ip::address& local) const {
  auto name = HostOf(TrimSpacesAndTabs(host));
  if (!name || name->empty()) return false;
  boost::system::error_code ec;
  ip::address literal = ip::make_address(*name, ec);
  if (!ec && (Unmapped(literal).is_loopback() || Unmapped(literal) == Unmapped(local))) {
    return true;
  }
  return Normalized(*name) == "localhost" || Lists(*name);
}

bool AllowedHosts::Lists(std::string_view name) const {
  return std::ranges::find(names_, Normalized(name)) != names_.end();
}

}  // namespace platform::http
