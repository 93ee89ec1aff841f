#include "platform/http/cookie.h"

#include "platform/text/ascii.h"

namespace platform::http {

std::optional<std::string_view> CookieValue(const Headers& headers, std::string_view name) {
  for (const auto& [field, value] : headers.fields()) {
    if (!EqualsIgnoringCase(field, "Cookie")) continue;
    std::string_view rest = value;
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
