#pragma once

#include <cstdint>

#include "models/capture.h"
#include "models/persistence.h"
#include "platform/error.h"

namespace services {

// How long a map may have run when the capture begins and still count as
// its first map toward "End after N maps".
inline constexpr int64_t kFirstMapGraceSeconds = 60;

// How many of `capture`'s maps count toward its map limit, given
// `counted_maps`, those of them not left out of the totals: the maps that
// started after the capture began, and the map already running then only
// when it started less than kFirstMapGraceSeconds before (its start as the
// store knows it: announced, else when it was first seen). Never fails.
int64_t MapsTowardLimit(const models::Capture& capture, int64_t counted_maps);

// Decides, when a new map has started on capture `captureID`'s server,
// whether the capture ends instead of recording it: it does when the capture
// has a map limit and that many maps count toward it already
// (MapsTowardLimit). Then it is ended now and true is returned. A capture
// without a limit, below it, or no longer stored gives false; that is not an
// error. Fails with the store's error.
platform::Result<bool> EndsAtMapLimit(models::Persistence& p, int64_t captureID);

}  // namespace services
