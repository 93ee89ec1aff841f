#include "platform/text/parse_int.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "platform/text/ascii.h"

namespace platform {

std::expected<int64_t, ParseIntError> ParseInt64(std::string_view text) {
  const bool has_sign = text.starts_with('+') || text.starts_with('-');
  const std::string_view digits = text.substr(has_sign ? 1 : 0);
  if (digits.empty() || !std::ranges::all_of(digits, IsAsciiDigit)) {
    return std::unexpected(ParseIntError::kInvalidSyntax);
  }
  // from_chars reads a minus sign but no plus sign.
  const std::string_view number = text.starts_with('+') ? digits : text;
  int64_t value = 0;
  if (std::from_chars(number.data(), number.data() + number.size(), value).ec != std::errc()) {
    return std::unexpected(ParseIntError::kOutOfRange);
  }
  return value;
}

std::optional<uint64_t> ParseDecimalDigits(std::string_view text) {
  if (text.empty() || !std::ranges::all_of(text, IsAsciiDigit)) return std::nullopt;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  for (char c : text) {
    const auto digit = static_cast<uint64_t>(c - '0');
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

std::string_view ParseIntErrorText(ParseIntError error) {
  switch (error) {
    case ParseIntError::kInvalidSyntax:
      return "invalid syntax";
    case ParseIntError::kOutOfRange:
      return "value out of range";
  }
  return "invalid integer";
}

}  // namespace platform
