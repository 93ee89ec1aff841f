#include "platform/http/request.h"

#include "platform/text/ascii.h"

namespace platform::http {

std::optional<std::string_view> CookieValue(const boost::beast::http::fields& fields,
                                            std::string_view name) {
  auto [first, last] = fields.equal_range(boost::beast::http::field::cookie);
  for (auto field = first; field != last; ++field) {
    std::string_view rest = field->value();
    while (!rest.empty()) {
      const size_t end = rest.find(';');
      const std::string_view pair = TrimSpacesAndTabs(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      const size_t equals = pair.find('=');
      if (equals == std::string_view::npos) continue;
      if (TrimSpacesAndTabs(pair.substr(0, equals)) == name)
        return TrimSpacesAndTabs(pair.substr(equals + 1));
    }
  }
  return std::nullopt;
}

}  // namespace platform::http
