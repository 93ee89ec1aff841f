#pragma once

#include <cstdint>

#include "models/cod4server.h"
#include "models/persistence.h"
#include "platform/error.h"

namespace services {

// Records what one status reply of capture `captureID`'s server says: a new
// map score when the capture has none yet or the reply's map started later
// than its most recent one, then every player's score and ping on the most
// recent map score. A new map of a capture that has reached its map limit
// ends the capture instead (EndsAtMapLimit), and nothing is recorded. A reply without players
// records the map score only; that is not an error. Returns the first failure of the store; what
// was stored before it stays.
platform::Result<> RecordStatus(models::Persistence& p, int64_t captureID,
                                const models::CoD4ServerStatus& status);

}  // namespace services
