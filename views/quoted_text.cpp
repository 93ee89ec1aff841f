#include "views/quoted_text.h"

#include <cstdint>
#include <optional>

#include "platform/text/ascii.h"

namespace views {
namespace {

platform::Error InvalidSyntax() { return platform::Error::Other("invalid syntax"); }

std::optional<uint32_t> DigitValue(char c, int base) {
  const std::optional<int> v = platform::HexDigitValue(c);
  if (!v || *v >= base) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

// The number in the first `count` digits of `text` in `base`, or none when
// `text` is shorter or holds another character there.
std::optional<uint32_t> ParseDigits(std::string_view text, size_t count, int base) {
  if (text.size() < count) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) {
    std::optional<uint32_t> digit = DigitValue(text[i], base);
    if (!digit) return std::nullopt;
    value = value * static_cast<uint32_t>(base) + *digit;
  }
  return value;
}

bool IsScalarValue(uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The byte that a backslash and `c` stand for, when `c` is a one-letter escape.
std::optional<char> SimpleEscape(char c) {
  static constexpr std::string_view kLetters = "abfnrtv\\\"";
  static constexpr std::string_view kBytes = "\a\b\f\n\r\t\v\\\"";
  const size_t at = kLetters.find(c);
  if (at == std::string_view::npos) return std::nullopt;
  return kBytes[at];
}

// Decodes the escape sequence at the start of `rest` (just after its
// backslash) onto `out` and returns how many bytes of `rest` it used, or none
// when it is not a valid escape.
std::optional<size_t> DecodeEscape(std::string_view rest, std::string& out) {
  if (rest.empty()) return std::nullopt;
  const char kind = rest.front();
  if (std::optional<char> c = SimpleEscape(kind)) {
    out += *c;
    return 1;
  }
  if (kind >= '0' && kind <= '7') {
    std::optional<uint32_t> byte = ParseDigits(rest, 3, 8);
    if (!byte || *byte > 0xFF) return std::nullopt;
    out += static_cast<char>(*byte);
    return 3;
  }
  if (kind == 'x') {
    std::optional<uint32_t> byte = ParseDigits(rest.substr(1), 2, 16);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    return 3;
  }
  if (kind == 'u' || kind == 'U') {
    const size_t digits = kind == 'u' ? 4 : 8;
    std::optional<uint32_t> cp = ParseDigits(rest.substr(1), digits, 16);
    if (!cp || !IsScalarValue(*cp)) return std::nullopt;
    AppendUtf8(out, *cp);
    return 1 + digits;
  }
  return std::nullopt;
}

}  // namespace

platform::Result<std::string> DecodeQuotedBody(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  size_t i = 0;
  while (i < body.size()) {
    const size_t special = body.find_first_of("\\\"", i);
    if (special == std::string_view::npos) {
      out.append(body.substr(i));
      break;
    }
    out.append(body.substr(i, special - i));
    if (body[special] == '"') return platform::Fail(InvalidSyntax());
    std::optional<size_t> used = DecodeEscape(body.substr(special + 1), out);
    if (!used) return platform::Fail(InvalidSyntax());
    i = special + 1 + *used;
  }
  return out;
}

}  // namespace views
