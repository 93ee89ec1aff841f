#include "platform/http/internal/request_target.h"

#include <cctype>

#include "platform/url_escape.h"

namespace platform::http {
namespace {

// The length of "scheme://authority" at the start of an absolute-form
// target, or 0 when the target does not start with a scheme.
size_t SchemeAndAuthorityLength(std::string_view target) {
  size_t scheme_end = target.find("://");
  if (scheme_end == 0 || scheme_end == std::string_view::npos) return 0;
  if (!std::isalpha(static_cast<unsigned char>(target.front()))) return 0;
  for (char c : target.substr(0, scheme_end)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return 0;
    }
  }
  size_t authority_end = target.find_first_of("/?", scheme_end + 3);
  return authority_end == std::string_view::npos ? target.size() : authority_end;
}

}  // namespace

Result<RequestTarget> ParseRequestTarget(std::string_view method, std::string_view target) {
  if (target == "*") return RequestTarget{.path = "*", .raw_path = "", .raw_query = ""};
  if (method == "CONNECT" && !target.starts_with('/')) return RequestTarget{};
  if (!target.starts_with('/')) {
    size_t prefix = SchemeAndAuthorityLength(target);
    if (prefix == 0) return Fail(Error::InvalidInput("malformed request target"));
    target.remove_prefix(prefix);
  }
  RequestTarget parts;
  size_t question = target.find('?');
  std::string_view escaped_path = target.substr(0, question);
  if (question != std::string_view::npos) parts.raw_query = target.substr(question + 1);
  if (escaped_path.empty()) escaped_path = "/";
  parts.path = TRY(UnescapePath(escaped_path));
  if (EscapePath(parts.path) != escaped_path) parts.raw_path = escaped_path;
  return parts;
}

}  // namespace platform::http
