#include "platform/http/cross_site.h"

#include <optional>
#include <string_view>

#include "platform/http/error_text.h"
#include "platform/net/host_port.h"
#include "platform/text/ascii.h"

namespace platform::http {
namespace {

struct Authority {
  std::string_view host;
  std::string_view port;
};

// "host", "host:port", "[v6]" or "[v6]:port"; a missing port is
// `default_port`. None for a malformed text.
std::optional<Authority> ParseAuthority(std::string_view text, std::string_view default_port) {
  auto split = SplitHostPort(text);
  if (split) return Authority{split->host, split->port.empty() ? default_port : split->port};
  if (split.error() != HostPortError::kMissingPort) return std::nullopt;
  if (text.starts_with('[') && text.ends_with(']')) text = text.substr(1, text.size() - 2);
  return Authority{text, default_port};
}

// Whether the Origin "scheme://host[:port]" names the host and port of `host`
// (a Host field, whose port defaults to the one of the origin's scheme), or a
// host that `allowed` lists.
bool SameSite(std::string_view origin, std::string_view host, const AllowedHosts& allowed) {
  size_t separator = origin.find("://");
  if (separator == std::string_view::npos) return false;
  std::string_view scheme = origin.substr(0, separator);
  std::string_view default_port = EqualsIgnoringCase(scheme, "http")    ? "80"
                                  : EqualsIgnoringCase(scheme, "https") ? "443"
                                                                        : "";
  auto from = ParseAuthority(origin.substr(separator + 3), default_port);
  if (!from || from->host.empty()) return false;
  if (allowed.Lists(from->host)) return true;
  auto to = ParseAuthority(host, default_port);
  return to && EqualsIgnoringCase(from->host, to->host) && from->port == to->port;
}

}  // namespace

bool IsCrossSite(const Request& r, const AllowedHosts& allowed) {
  if (auto site = r.find("Sec-Fetch-Site"); site != r.end()) {
    return !EqualsIgnoringCase(site->value(), "same-origin") &&
           !EqualsIgnoringCase(site->value(), "none");
  }
  auto origin = r.find(boost::beast::http::field::origin);
  return origin != r.end() &&
         !SameSite(origin->value(), r[boost::beast::http::field::host], allowed);
}

Handler RefuseCrossSite(Handler handler, AllowedHosts allowed) {
  return [handler = std::move(handler),
          allowed = std::move(allowed)](Request& r) -> boost::asio::awaitable<Response> {
    if (!IsCrossSite(r, allowed)) co_return co_await handler(r);
    Response refused;
    WriteErrorText(refused, 403);
    co_return refused;
  };
}

}  // namespace platform::http
