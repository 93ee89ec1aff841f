#include "platform/http/internal/server_limits.h"

#include <sys/resource.h>

#include <algorithm>

namespace platform::http {

size_t ConnectionCapForFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur / 2 > kMaxConnections) {
    return kMaxConnections;
  }
  return std::max<size_t>(static_cast<size_t>(limit.rlim_cur) / 2, 1);
}

}  // namespace platform::http
