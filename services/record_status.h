#pragma once

#include <cstdint>

#include "models/cod4server.h"
#include "models/persistence.h"
#include "platform/error.h"
#include "platform/time_point.h"

namespace services {

// Records what one status reply of capture `captureID`'s server says, for a
// request sent at `asked`: the better start of the latest map score that
// DecideMap (services/map_change.h) may find, a new map score when it finds a
// new map, the clock of the map score the reply belongs to, then every
// player's score and ping on that map score. A new map of a capture that has
// reached its map limit ends the capture instead (EndsAtMapLimit), and nothing
// of it is recorded. A reply without players records the map score and its
// clock only; that is not an error. All of it is one WriteTogether of the
// store: on the SQLite store a poll is one transaction, and a failure leaves
// nothing of the poll stored. Returns the first failure of the store.
platform::Result<> RecordStatus(models::Persistence& p, int64_t captureID,
                                const models::CoD4ServerStatus& status, platform::TimePoint asked);

}  // namespace services
