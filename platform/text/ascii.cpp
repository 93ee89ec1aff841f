#include "platform/text/ascii.h"

#include <boost/beast/core/string.hpp>

namespace platform {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return boost::beast::iequals(a, b);
}

std::string_view TrimSpacesAndTabs(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace platform
