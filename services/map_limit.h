#pragma once

#include <cstdint>

#include "models/persistence.h"
#include "platform/error.h"

namespace services {

// Decides, when a new map has started on capture `captureID`'s server,
// whether the capture ends instead of recording it: it does when the capture
// has a map limit and holds that many maps already. Then it is ended now and
// true is returned. A capture without a limit, below it, or no longer stored
// gives false; that is not an error. Fails with the store's error.
platform::Result<bool> EndsAtMapLimit(models::Persistence& p, int64_t captureID);

}  // namespace services
