/*
 * Converts one byte at a time and keeps no state between bytes: a table gives the code points for
 * 0x80 to 0x9F, any other byte is its own code point, and each result is appended as UTF-8.
 */
#include "platform/text/windows_1252.h"

#include <array>

namespace platform {
namespace {

// The code points of the bytes 0x80 to 0x9F.
constexpr std::array<char16_t, 32> kHighBytes = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Three bytes are the longest form needed, as the largest code point passed in is the table's
// 0x2122; one above 0xFFFF would need a fourth branch. 0x20AC gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and miss
    // the table.
    const auto byte = static_cast<unsigned char>(c);
    AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kHighBytes[byte - 0x80] : char32_t{byte});
  }
  return out;
}

}  // namespace platform
