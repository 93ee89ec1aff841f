#include "platform/http/internal/request_target.h"

#include <boost/url/parse.hpp>

#include "platform/url_escape.h"

namespace platform::http {

Result<RequestTarget> ParseRequestTarget(std::string_view method, std::string_view target) {
  namespace urls = boost::urls;
  if (target == "*") return RequestTarget{.path = "*", .raw_path = "", .raw_query = ""};
  if (method == "CONNECT" && !target.starts_with('/')) return RequestTarget{};
  const bool origin_form = target.starts_with('/');
  auto url = origin_form ? urls::parse_origin_form(target) : urls::parse_absolute_uri(target);
  if (!url || (!origin_form && !url->has_authority())) {
    return Fail(Error::InvalidInput("malformed request target"));
  }
  std::string_view escaped_path = url->encoded_path();
  if (escaped_path.empty()) escaped_path = "/";
  RequestTarget parts{
      .path = url->path(), .raw_path = "", .raw_query = std::string(url->encoded_query())};
  if (parts.path.empty()) parts.path = "/";
  if (EscapePath(parts.path) != escaped_path) parts.raw_path = escaped_path;
  return parts;
}

}  // namespace platform::http
