#include "platform/http/limits.h"

#include <sys/resource.h>

#include <algorithm>

namespace platform::http {

size_t ConnectionCapForFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > kMaxConnections + kReservedDescriptors) {
    return kMaxConnections;
  }
  size_t files = static_cast<size_t>(limit.rlim_cur);
  size_t cap = files > 2 * kReservedDescriptors ? files - kReservedDescriptors : files / 2;
  return std::max<size_t>(cap, 1);
}

}  // namespace platform::http
