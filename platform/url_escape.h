#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// The standard escaping of a URL path: ASCII letters, digits and
// - _ . ~ $ & + , / : ; = @ stay as they are; every other byte becomes '%'
// and two upper-case hex digits.
std::string EscapePath(std::string_view path);

// The escaping of a query or form component: ASCII letters, digits and
// - _ . ~ / stay as they are; every other byte becomes '%' and two upper-case
// hex digits, so the text reads back whole through UnescapeQueryComponent.
std::string EscapeQueryComponent(std::string_view text);

// Decodes %XX escapes of a URL path; '+' stays '+'. A '%' not followed by two
// hex digits fails with `invalid URL escape "%zz"`.
Result<std::string> UnescapePath(std::string_view escaped);

// Decodes a query or form component: %XX escapes, and '+' as a space. Fails
// like UnescapePath.
Result<std::string> UnescapeQueryComponent(std::string_view escaped);

}  // namespace platform
