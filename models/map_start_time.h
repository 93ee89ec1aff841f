#pragma once

#include <string_view>

#include "platform/error.h"
#include "platform/time_point.h"

namespace models {

// Reads a g_mapStartTime value in timeLayout as a wall-clock time of the
// process's local time zone (TZ is honoured): weekday and month as English
// three-letter names in any letter case, one or more spaces between the
// fields, a day of one or two digits, an hour of one or two, minutes and
// seconds of two, a four-digit year. The weekday need not agree with the date.
// Fails with an error that names the value when it does not match, when a
// field is out of range or when text follows the year.
platform::Result<platform::TimePoint> ParseMapStartTime(std::string_view value);

}  // namespace models
