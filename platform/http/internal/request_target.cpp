#include "platform/http/internal/request_target.h"

#include <boost/url/parse.hpp>
#include <optional>

#include "platform/url_escape.h"

namespace platform::http {
namespace {

// The origin-form part ("/p?q", or empty) of an absolute-form target, once
// its scheme and authority are checked; none when they are not sound.
std::optional<std::string_view> OriginPartOfAbsolute(std::string_view target) {
  const size_t scheme_end = target.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const size_t origin_start = target.find_first_of("/?", scheme_end + 3);
  const std::string_view origin =
      origin_start == std::string_view::npos ? std::string_view() : target.substr(origin_start);
  auto prefix = boost::urls::parse_absolute_uri(target.substr(0, target.size() - origin.size()));
  if (!prefix || !prefix->has_authority()) return std::nullopt;
  return origin;
}

}  // namespace

Result<RequestTarget> ParseRequestTarget(std::string_view method, std::string_view target) {
  if (target == "*") return RequestTarget{.path = "*", .raw_path = "", .raw_query = ""};
  if (method == "CONNECT" && !target.starts_with('/')) return RequestTarget{};
  if (!target.starts_with('/')) {
    std::optional<std::string_view> origin = OriginPartOfAbsolute(target);
    if (!origin) return Fail(Error::InvalidInput("malformed request target"));
    target = *origin;
  }
  // The query is the handlers' to read as leniently as they like; only the
  // path must decode.
  RequestTarget parts;
  const size_t question = target.find('?');
  std::string_view escaped_path = target.substr(0, question);
  if (question != std::string_view::npos) parts.raw_query = target.substr(question + 1);
  if (escaped_path.empty()) escaped_path = "/";
  parts.path = TRY(UnescapePath(escaped_path));
  if (EscapePath(parts.path) != escaped_path) parts.raw_path = escaped_path;
  return parts;
}

}  // namespace platform::http
