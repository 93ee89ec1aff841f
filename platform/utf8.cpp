/*
 * Decodes UTF-8 one character at a time, and validates a whole text by running the same decoder
 * over it. The lead byte fixes the length, the first payload bits and the range of the second
 * byte; each later byte adds six bits. Validation advances by the returned length and stops at the
 * first invalid character.
 */
#include "platform/utf8.h"

namespace platform {

Utf8Character DecodeUtf8(std::string_view text) {
  constexpr Utf8Character kInvalid{.code_point = 0, .length = 1, .valid = false};
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {.code_point = lead, .length = 1, .valid = true};

  size_t length;
  char32_t code_point;
  // The allowed range of the second byte rules out overlong forms, surrogates
  // and code points above U+10FFFF.
  unsigned char second_min = 0x80, second_max = 0xBF;
  // C0 and C1 are left out because they could only start two-byte forms of code points below 0x80.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    // E0 80 to E0 9F would encode values below 0x800, which fit in two bytes.
    if (lead == 0xE0) second_min = 0xA0;
    if (lead == 0xED) second_max = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) second_min = 0x90;
    if (lead == 0xF4) second_max = 0x8F;
  } else {
    return kInvalid;
  }
  // Checked before the loop, which reads up to length - 1 without further bounds checks.
  if (text.size() < length) return kInvalid;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(i);
    const unsigned char min = i == 1 ? second_min : 0x80;
    const unsigned char max = i == 1 ? second_max : 0xBF;
    if (b < min || b > max) return kInvalid;
    // For E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC.
    code_point = (code_point << 6) | (b & 0x3F);
  }
  return {.code_point = code_point, .length = length, .valid = true};
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const Utf8Character ch = DecodeUtf8(text);
    if (!ch.valid) return false;
    text.remove_prefix(ch.length);
  }
  return true;
}

}  // namespace platform
