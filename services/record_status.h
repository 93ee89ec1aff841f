#pragma once

#include <cstdint>

#include "models/cod4server.h"
#include "models/persistence.h"
#include "platform/error.h"
#include "platform/time_point.h"
#include "services/last_polls.h"

namespace services {

// Records what one status reply of capture `captureID`'s server says, for a
// request sent at `asked`, against the capture's last recorded poll (kept in
// `last_polls`, read from the store after a start of the program):
// - the better start of the latest map score that DecideMap
//   (services/map_change.h) may find;
// - a new map score when DecideMap finds a new map, or when the latest map
//   started again under its name (RestartedSameMap, services/map_restart.h):
//   the map score before stays as it was; a new map score keeps the reply's
//   g_gametype; the map score before is then reported ended (a map_end
//   event in the store's outbox, models/notification_store.h);
// - the clock of the map score the reply belongs to;
// - every player's score and ping on that map score, each player named as
//   TellApart (models/player_name.h) names him; a player whose name there
//   differs from his row's only in colour codes has his row renamed.
// A new map of a capture that has reached its map limit ends the capture
// instead (EndsAtMapLimit), and nothing of it is recorded. A reply without
// players records the map score and its clock only; that is not an error.
// All of it is one WriteTogether of the store: on the SQLite store a poll is
// one transaction, and a failure leaves nothing of the poll stored (and the
// next poll reads the last one from the store again). Returns the first
// failure of the store.
platform::Result<> RecordStatus(models::Persistence& p, LastPolls& last_polls, int64_t captureID,
                                const models::CoD4ServerStatus& status, platform::TimePoint asked);

}  // namespace services
