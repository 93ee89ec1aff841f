#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` in double quotes with backslash escapes, readable on one line:
//   - '"' and '\' are written as \" and \\;
//   - printable characters (letters, marks, numbers, punctuation, symbols and
//     the ASCII space) are written as they are;
//   - \a \b \f \n \r \t \v for their control characters;
//   - other control bytes (below 0x20, and DEL) and every byte that is not part
//     of a valid UTF-8 sequence as \xHH;
//   - every other character (C1 controls, format characters, separators other
//     than the ASCII space, private use, noncharacters) as \uHHHH or
//     \UHHHHHHHH.
// Hex digits are lower case. Never fails: any byte string can be quoted.
std::string Quote(std::string_view text);

// True when a log value cannot be written bare: it is empty, or it holds a
// space, '=', '"', invalid UTF-8, or a character that Quote would escape as
// non-printable (control bytes, DEL, non-ASCII spaces and the like). A
// backslash alone does not need quoting.
bool NeedsQuoting(std::string_view text);

}  // namespace platform
