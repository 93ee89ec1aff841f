#include "platform/url_escape.h"

#include <fmt/format.h>

namespace platform {
namespace {

bool IsUnreservedInPath(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-_.~$&+,/:;=@").find(static_cast<char>(c)) != std::string_view::npos;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<std::string> Unescape(std::string_view escaped, bool plus_is_space) {
  std::string out;
  out.reserve(escaped.size());
  for (size_t i = 0; i < escaped.size(); ++i) {
    char c = escaped[i];
    if (c == '%') {
      int hi = i + 1 < escaped.size() ? HexValue(escaped[i + 1]) : -1;
      int lo = i + 2 < escaped.size() ? HexValue(escaped[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        return Fail(
            Error::InvalidInput(fmt::format("invalid URL escape \"{}\"", escaped.substr(i, 3))));
      }
      out.push_back(static_cast<char>(hi * 16 + lo));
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

std::string EscapePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (unsigned char c : path) {
    if (IsUnreservedInPath(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

Result<std::string> UnescapePath(std::string_view escaped) { return Unescape(escaped, false); }

Result<std::string> UnescapeQueryComponent(std::string_view escaped) {
  return Unescape(escaped, true);
}

}  // namespace platform
