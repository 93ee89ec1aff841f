#pragma once

#include <string>

#include "platform/error.h"
#include "platform/time_point.h"

namespace routes {

// `t` in RFC 3339 UTC, to the microsecond as it is stored:
// "2024-06-03T21:54:45.12Z", "2024-06-03T21:54:45Z". Fails like
// models::TimeText for a UTC year outside 0 to 9999.
platform::Result<std::string> UtcTimeText(platform::TimePoint t);

}  // namespace routes
