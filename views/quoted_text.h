#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace views {

// Decodes `body` as the text between the quotes of a double-quoted string
// literal with C-style escapes: \a \b \f \n \r \t \v \\ \", \x and two hex
// digits (that byte), a backslash and three octal digits (that byte, at most
// 255), \u and four or \U and eight hex digits (that code point in UTF-8).
// Every other byte stands for itself, carriage returns and bytes that are not
// valid UTF-8 included. Fails with "invalid syntax" on a double quote without a
// backslash before it, on any other backslash sequence, and on a \u or \U that
// names a surrogate or a value beyond U+10FFFF.
platform::Result<std::string> DecodeQuotedBody(std::string_view body);

}  // namespace views
