#pragma once

#include <string>

#include "platform/time_point.h"

namespace views {

// English text of `t` relative to the current clock, read anew on each call:
// "a few seconds ago", "3 minutes ago", "in 2 hours", ... A month counts 30
// days and a year 360 days. Never fails; a time more than about 292 years away
// (such as the zero time point) reads "297 years ago" or "in 297 years".
std::string RelativeTimeText(platform::TimePoint t);

// The same, measured from `now` instead of the clock.
std::string RelativeTimeText(platform::TimePoint t, platform::TimePoint now);

}  // namespace views
