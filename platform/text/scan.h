#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// Readers for the fields of fixed-layout text (dates, times). Each takes the
// text still to be read and, when its field stands at the front, drops the
// field from it; when the field is not there it leaves the text as it was, so
// that a caller can try another field or say where reading stopped.
namespace platform {

// Drops `prefix` from the front of `text`; false when `text` does not start
// with it.
bool TakePrefix(std::string_view& text, std::string_view prefix);

// How many ASCII digits `text` starts with.
size_t CountLeadingDigits(std::string_view text);

// Reads the ASCII digits at the front of `text`, as many as stand there up to
// `max_digits`, as a decimal number. None when fewer than `min_digits` stand
// there. `max_digits` is at most 9, so that the number fits an int.
std::optional<int> TakeDigits(std::string_view& text, size_t min_digits, size_t max_digits);

enum class LetterCase { kExact, kIgnored };

// The index of the first of `names` that `text` starts with, its letters
// compared as `letter_case` says (ASCII letters only); none when `text`
// starts with none of them.
std::optional<int> TakeName(std::string_view& text, std::span<const std::string_view> names,
                            LetterCase letter_case);

}  // namespace platform
