#pragma once

#include <string_view>

namespace platform {

// `text` without the white space at either end: ASCII white space (space,
// tab, line feed, vertical tab, form feed, carriage return) and the Unicode
// spaces that look like a blank (U+00A0, U+1680, U+2000 to U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000) and U+FEFF, in UTF-8. Bytes that are no
// valid UTF-8 stay. An all-blank text gives the empty text.
std::string_view TrimWhiteSpace(std::string_view text);

}  // namespace platform
