#include "models/cod4server_whitespace.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace models {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

struct Decoded {
  char32_t code_point;  // kInvalid for a byte outside a valid sequence
  size_t length;        // at least 1
};

// Decodes the UTF-8 sequence at the start of `text` (not empty); overlong
// forms, surrogates and values past U+10FFFF are invalid, one byte at a time.
Decoded DecodeFirst(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t length;
  char32_t code_point;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code_point = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code_point = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code_point = lead & 0x07, minimum = 0x10000;
  } else {
    return {kInvalid, 1};
  }
  if (text.size() < length) return {kInvalid, 1};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {kInvalid, 1};
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  if (code_point < minimum || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return {kInvalid, 1};
  }
  return {code_point, length};
}

bool IsWhiteSpace(char32_t c) {
  constexpr std::array<char32_t, 9> kSingles = {0x20,   0x85,   0xA0,   0x1680, 0x2028,
                                                0x2029, 0x202F, 0x205F, 0x3000};
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200A) ||
         std::ranges::find(kSingles, c) != kSingles.end();
}

// The length of the white space character at the start of `text`, or 0.
size_t WhiteSpaceAt(std::string_view text) {
  const Decoded decoded = DecodeFirst(text);
  return IsWhiteSpace(decoded.code_point) ? decoded.length : 0;
}

bool IsContinuation(char byte) { return (static_cast<uint8_t>(byte) & 0xC0) == 0x80; }

// The length of the white space character that ends `text`, or 0. The last
// character starts at the last byte within four that is no continuation byte.
size_t WhiteSpaceBefore(std::string_view text) {
  const size_t limit = text.size() > 4 ? text.size() - 4 : 0;
  size_t start = text.size() - 1;
  while (start > limit && IsContinuation(text[start])) --start;
  const Decoded decoded = DecodeFirst(text.substr(start));
  if (start + decoded.length != text.size()) return 0;
  return IsWhiteSpace(decoded.code_point) ? decoded.length : 0;
}

}  // namespace

std::string_view TrimWhiteSpace(std::string_view text) {
  while (!text.empty()) {
    const size_t length = WhiteSpaceAt(text);
    if (length == 0) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    const size_t length = WhiteSpaceBefore(text);
    if (length == 0) break;
    text.remove_suffix(length);
  }
  return text;
}

std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t field_start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const Decoded decoded = DecodeFirst(text.substr(i));
    i += decoded.length;
    if (!IsWhiteSpace(decoded.code_point)) continue;
    const size_t field_end = i - decoded.length;
    if (field_end > field_start)
      fields.push_back(text.substr(field_start, field_end - field_start));
    field_start = i;
  }
  if (text.size() > field_start) fields.push_back(text.substr(field_start));
  return fields;
}

}  // namespace models
