#include "platform/text/white_space.h"

#include <array>

namespace platform {
namespace {

constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
    "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a", "\u2028",
    "\u2029", "\u202f", "\u205f", "\u3000", "\ufeff",
};

bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of the white space that `text` starts with (at_end false) or
// ends with (at_end true): one character's worth, 0 when none.
size_t SpaceAt(std::string_view text, bool at_end) {
  if (text.empty()) return 0;
  if (IsAsciiSpace(at_end ? text.back() : text.front())) return 1;
  for (std::string_view space : kWideSpaces) {
    if (at_end ? text.ends_with(space) : text.starts_with(space)) return space.size();
  }
  return 0;
}

}  // namespace

std::string_view TrimWhiteSpace(std::string_view text) {
  while (size_t n = SpaceAt(text, false)) text.remove_prefix(n);
  while (size_t n = SpaceAt(text, true)) text.remove_suffix(n);
  return text;
}

}  // namespace platform
