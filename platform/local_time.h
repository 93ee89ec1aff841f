#pragma once

#include <ctime>

namespace platform {

// The calendar fields of `t` in the local time zone. The zone (TZ, or the
// system's zone when TZ is unset) is read once, on the first call of the
// process, so that any number of threads may call this at once; a later
// change of TZ is seen only after tzset(). False when `t` cannot be
// represented.
bool LocalTime(std::time_t t, std::tm& local);

}  // namespace platform
