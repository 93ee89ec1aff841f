#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// One character read from the front of a UTF-8 text.
struct Utf8Character {
  char32_t code_point;  // 0 when the character is not valid
  size_t length;        // the bytes it takes; 1 for an invalid one
  bool valid;
};

// Decodes the character at the front of `text`, which must not be empty.
// A byte that does not start a well-formed sequence (a stray continuation
// byte, a truncated, overlong or surrogate sequence, or one above U+10FFFF) is
// invalid on its own, with length 1, so that the bytes after it are read
// afresh. Never fails otherwise: every byte string decodes.
Utf8Character DecodeUtf8(std::string_view text);

// Whether every character of `text` is valid (an empty text is).
bool IsValidUtf8(std::string_view text);

}  // namespace platform
