#pragma once

#include "platform/error.h"

namespace platform {

// Starts libsodium once for the process (any thread may call it, any number
// of times); fails with "libsodium could not start" when its random source
// cannot be opened.
Result<> StartSodium();

}  // namespace platform
