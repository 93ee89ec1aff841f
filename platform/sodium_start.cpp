#include "platform/sodium_start.h"

#include <sodium.h>

namespace platform {

Result<> StartSodium() {
  // sodium_init is safe to call from several threads and again after it has
  // succeeded; it returns -1 only on failure.
  if (sodium_init() < 0) return Fail(Error::Other("libsodium could not start"));
  return {};
}

}  // namespace platform
