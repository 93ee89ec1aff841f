#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

namespace platform {

// Why a text is no signed 64-bit decimal integer.
enum class ParseIntError {
  kInvalidSyntax,  // not an optional sign followed by one or more digits
  kOutOfRange,     // the digits name a value outside the signed 64-bit range
};

// Reads `text` as a decimal integer: an optional '+' or '-' and one or more
// ASCII digits, nothing else (no white space, no second sign). Leading zeros
// are allowed. Fails with kInvalidSyntax for any other text, the empty one
// included, and with kOutOfRange for a well-formed value that does not fit in
// an int64_t.
std::expected<int64_t, ParseIntError> ParseInt64(std::string_view text);

// Reads `text`, one or more ASCII digits and nothing else (no sign, no white
// space), as a decimal number. A value beyond 64 bits gives the largest
// uint64_t, which callers with a smaller bound refuse like any other value
// over it. None for any other text, the empty one included.
std::optional<uint64_t> ParseDecimalDigits(std::string_view text);

// The usual words for `error`: "invalid syntax" or "value out of range".
std::string_view ParseIntErrorText(ParseIntError error);

}  // namespace platform
