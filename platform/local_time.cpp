#include "platform/local_time.h"

namespace platform {

bool LocalTime(std::time_t t, std::tm& local) {
  // A guarded static: every thread sees the zone read before it converts.
  static const bool zone_read = (tzset(), true);
  (void)zone_read;
  return localtime_r(&t, &local) != nullptr;
}

}  // namespace platform
