#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` read as Windows-1252 and written as UTF-8: bytes below 0x80 stay as
// they are, 0xA0 to 0xFF are U+00A0 to U+00FF, and 0x80 to 0x9F are the
// code page's punctuation and letters (0x80 is the euro sign). The five bytes
// the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the
// control characters of the same number, so that no two texts read alike.
// Every byte string converts; nothing fails.
std::string Windows1252ToUtf8(std::string_view text);

}  // namespace platform
