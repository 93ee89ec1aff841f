#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/time_point.h"

namespace models {

// The form in which a time point is stored: its UTC time as
// "YYYY-MM-DD HH:MM:SS.ffffff+00:00", the fraction cut (not rounded) to
// microseconds with its trailing zeros removed, and left out with its point
// when it is zero: "2024-06-03 21:54:45.12+00:00", "0001-01-01 00:00:00+00:00".
// Fails with "time out of range: ..." when the UTC year lies outside 0 to
// 9999: four digits cannot hold it, and its text would neither read back nor
// sort among the others.
platform::Result<std::string> TimeText(platform::TimePoint t);

// `t` in RFC 3339 UTC, to the microsecond as it is stored:
// "2024-06-03T21:54:45.12Z", "2024-06-03T21:54:45Z". Fails as TimeText does.
platform::Result<std::string> UtcTimeText(platform::TimePoint t);

// Reads a stored time text: the form of TimeText (with up to nine fraction
// digits), or the database's current_timestamp form "YYYY-MM-DD HH:MM:SS",
// which is UTC. Any other text fails with "invalid time text" and the text.
platform::Result<platform::TimePoint> ParseTimeText(std::string_view text);

}  // namespace models
