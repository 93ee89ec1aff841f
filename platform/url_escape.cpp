#include "platform/url_escape.h"

#include <fmt/format.h>

#include "platform/text/ascii.h"

namespace platform {
namespace {

bool IsUnreservedInPath(unsigned char c) {
  if (IsAsciiAlphanumeric(static_cast<char>(c))) return true;
  return std::string_view("-_.~$&+,/:;=@").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsUnreservedInQueryComponent(unsigned char c) {
  if (IsAsciiAlphanumeric(static_cast<char>(c))) return true;
  return std::string_view("-_.~/").find(static_cast<char>(c)) != std::string_view::npos;
}

// `text` with every byte that `keep` refuses written as %XX.
std::string Escape(std::string_view text, bool (*keep)(unsigned char)) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (keep(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

Result<std::string> Unescape(std::string_view escaped, bool plus_is_space) {
  std::string out;
  out.reserve(escaped.size());
  for (size_t i = 0; i < escaped.size(); ++i) {
    char c = escaped[i];
    if (c == '%') {
      const std::optional<int> hi =
          i + 1 < escaped.size() ? HexDigitValue(escaped[i + 1]) : std::nullopt;
      const std::optional<int> lo =
          i + 2 < escaped.size() ? HexDigitValue(escaped[i + 2]) : std::nullopt;
      if (!hi || !lo) {
        return Fail(
            Error::InvalidInput(fmt::format("invalid URL escape \"{}\"", escaped.substr(i, 3))));
      }
      out.push_back(static_cast<char>(*hi * 16 + *lo));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string EscapePath(std::string_view path) { return Escape(path, IsUnreservedInPath); }

std::string EscapeQueryComponent(std::string_view text) {
  return Escape(text, IsUnreservedInQueryComponent);
}

Result<std::string> UnescapePath(std::string_view escaped) { return Unescape(escaped, false); }

Result<std::string> UnescapeQueryComponent(std::string_view escaped) {
  return Unescape(escaped, true);
}

}  // namespace platform
