#pragma once

#include <string>
#include <string_view>

namespace models {

// The form in which a text is stored: every NUL byte dropped and every byte
// that is not part of a valid UTF-8 sequence replaced by U+FFFD (EF BF BD),
// one replacement per such byte. Valid UTF-8 passes unchanged.
std::string TextValue(std::string_view text);

}  // namespace models
