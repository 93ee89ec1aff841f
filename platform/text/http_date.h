#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/time_point.h"

namespace platform {

// The HTTP date of `t` in GMT, whole seconds: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string FormatHttpDate(TimePoint t);

// Reads an HTTP date in any of the three forms a server must accept: the one
// above, the obsolete RFC 850 form ("Sunday, 06-Nov-94 08:49:37 GMT") and the
// asctime form ("Sun Nov  6 08:49:37 1994"). None for anything else.
std::optional<TimePoint> ParseHttpDate(std::string_view text);

}  // namespace platform
