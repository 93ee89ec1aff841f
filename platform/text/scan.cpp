#include "platform/text/scan.h"

#include "platform/text/ascii.h"

namespace platform {

bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

size_t CountLeadingDigits(std::string_view text) {
  size_t digits = 0;
  while (digits < text.size() && IsAsciiDigit(text[digits])) ++digits;
  return digits;
}

std::optional<int> TakeDigits(std::string_view& text, size_t min_digits, size_t max_digits) {
  // At most 9 digits, so the value fits an int; no digits at all read as 0.
  int value = 0;
  size_t digits = 0;
  for (; digits < max_digits && digits < text.size() && IsAsciiDigit(text[digits]); ++digits) {
    value = value * 10 + (text[digits] - '0');
  }
  if (digits < min_digits) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

std::optional<int> TakeName(std::string_view& text, std::span<const std::string_view> names,
                            LetterCase letter_case) {
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string_view front = text.substr(0, names[i].size());
    const bool same = letter_case == LetterCase::kIgnored ? EqualsIgnoringCase(front, names[i])
                                                          : front == names[i];
    if (same) {
      text.remove_prefix(names[i].size());
      return static_cast<int>(i);
    }
  }
  return std::nullopt;
}

}  // namespace platform
