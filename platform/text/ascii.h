#pragma once

#include <optional>
#include <string_view>

// Small helpers for text whose syntax is ASCII (protocol fields, dates,
// numbers), with no regard to the locale.
namespace platform {

// Whether `a` and `b` are equal when ASCII letters are compared without
// regard to case; other bytes must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Whether `c` is one of '0' to '9'.
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `c` is an ASCII letter or digit.
constexpr bool IsAsciiAlphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsAsciiDigit(c);
}

// The value of `c` as a hexadecimal digit (either letter case); none for any
// other character.
std::optional<int> HexDigitValue(char c);

// `text` without the spaces and tabs at its start and end.
std::string_view TrimSpacesAndTabs(std::string_view text);

}  // namespace platform
