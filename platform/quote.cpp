#include "platform/quote.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/utf8.h"

namespace platform {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// Code points that are not printable, besides the controls and the
// noncharacters U+xFFFE and U+xFFFF handled in IsPrintable.
constexpr std::array kNotPrintable = std::to_array<Range>({
    // Format characters.
    {0x00AD, 0x00AD},
    {0x0600, 0x0605},
    {0x061C, 0x061C},
    {0x06DD, 0x06DD},
    {0x070F, 0x070F},
    {0x08E2, 0x08E2},
    {0x180E, 0x180E},
    {0x200B, 0x200F},
    {0x202A, 0x202E},
    {0x2060, 0x2064},
    {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD},
    {0x110CD, 0x110CD},
    {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
    // Space, line and paragraph separators other than the ASCII space.
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
    // Private use.
    {0xE000, 0xF8FF},
    {0xF0000, 0xFFFFD},
    {0x100000, 0x10FFFD},
    // Noncharacters in the Arabic Presentation Forms block.
    {0xFDD0, 0xFDEF},
});

// Letters, marks, numbers, punctuation, symbols and the ASCII space are
// printable. We carry no table of unassigned code points: they count as
// printable, so only the classes listed above are escaped.
bool IsPrintable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  if (c < 0x7F) return true;
  if ((c & 0xFFFE) == 0xFFFE) return false;
  return std::none_of(kNotPrintable.begin(), kNotPrintable.end(),
                      [c](const Range& r) { return c >= r.first && c <= r.last; });
}

void AppendEscaped(std::string& out, char32_t c) {
  // \a \b \t \n \v \f \r are the consecutive bytes 7 to 13.
  static constexpr std::string_view kShortEscapes[] = {"\\a", "\\b", "\\t", "\\n",
                                                       "\\v", "\\f", "\\r"};
  if (c >= '\a' && c <= '\r') {
    out += kShortEscapes[c - '\a'];
    return;
  }
  const auto value = static_cast<uint32_t>(c);
  if (c < 0x20 || c == 0x7F) {
    fmt::format_to(std::back_inserter(out), "\\x{:02x}", value);
  } else if (c < 0x10000) {
    fmt::format_to(std::back_inserter(out), "\\u{:04x}", value);
  } else {
    fmt::format_to(std::back_inserter(out), "\\U{:08x}", value);
  }
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  while (!text.empty()) {
    const Utf8Character ch = DecodeUtf8(text);
    if (!ch.valid) {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(text[0]));
    } else if (ch.code_point == '"' || ch.code_point == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(ch.code_point));
    } else if (IsPrintable(ch.code_point)) {
      out.append(text.substr(0, ch.length));
    } else {
      AppendEscaped(out, ch.code_point);
    }
    text.remove_prefix(ch.length);
  }
  out.push_back('"');
  return out;
}

bool NeedsQuoting(std::string_view text) {
  if (text.empty()) return true;
  while (!text.empty()) {
    const Utf8Character ch = DecodeUtf8(text);
    if (!ch.valid || ch.code_point == ' ' || ch.code_point == '=' || ch.code_point == '"' ||
        !IsPrintable(ch.code_point)) {
      return true;
    }
    text.remove_prefix(ch.length);
  }
  return false;
}

}  // namespace platform
