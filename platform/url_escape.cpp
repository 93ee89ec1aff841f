#include "platform/url_escape.h"

#include <fmt/format.h>

#include <boost/url/encode.hpp>
#include <boost/url/grammar/hexdig_chars.hpp>
#include <boost/url/grammar/lut_chars.hpp>
#include <boost/url/pct_string_view.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

namespace platform {
namespace {

namespace urls = boost::urls;

constexpr urls::grammar::lut_chars kKeptInPath = urls::unreserved_chars + "$&+,/:;=@";
constexpr urls::grammar::lut_chars kKeptInQueryComponent = urls::unreserved_chars + "/";

// The first escape of `escaped` that is not '%' and two hex digits; only
// called for a text that has one.
std::string_view FirstBadEscape(std::string_view escaped) {
  for (size_t i = escaped.find('%'); i != std::string_view::npos; i = escaped.find('%', i + 1)) {
    const std::string_view escape = escaped.substr(i, 3);
    if (escape.size() < 3 || !urls::grammar::hexdig_chars(escape[1]) ||
        !urls::grammar::hexdig_chars(escape[2])) {
      return escape;
    }
  }
  return {};
}

Result<std::string> Unescape(std::string_view escaped, bool plus_is_space) {
  auto valid = urls::make_pct_string_view(escaped);
  if (!valid) {
    return Fail(
        Error::InvalidInput(fmt::format("invalid URL escape \"{}\"", FirstBadEscape(escaped))));
  }
  return valid->decode(urls::encoding_opts(plus_is_space));
}

}  // namespace

std::string EscapePath(std::string_view path) { return urls::encode(path, kKeptInPath); }

std::string EscapeQueryComponent(std::string_view text) {
  return urls::encode(text, kKeptInQueryComponent);
}

Result<std::string> UnescapePath(std::string_view escaped) { return Unescape(escaped, false); }

Result<std::string> UnescapeQueryComponent(std::string_view escaped) {
  return Unescape(escaped, true);
}

}  // namespace platform
