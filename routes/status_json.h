#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "models/capture_end.h"
#include "platform/error.h"
#include "services/live_status.h"

namespace routes {

// Whether a capture is being recorded, as JSON:
//   {"state", "last_answer", "since", "map", "gametype", "players",
//    "max_players", "hostname", "error", "reason", "storing", "store_error"}
// "state" is "ended" for a capture that is not active (then "since" is its end
// time), else "waiting" before the scanner's first poll, "live" while the
// server answers (since its last answer) and "not_answering" after a failed
// poll (since the first failure; "error" the technical text and "reason" the
// same in words). "storing" is false when the last answer could not be
// stored, whatever the state, and "store_error" then says why. Times are RFC
// 3339 UTC; whatever is unknown is null, and the map, players and host name
// stay those of the last answer. Bytes that are no valid UTF-8 become U+FFFD.
// Fails only for a time outside the years 0 to 9999.
platform::Result<std::string> StatusJson(const models::CaptureEnd& end,
                                         const std::optional<services::LiveStatus>& live);

// The same document as a JSON value, before it is written out; fails as
// StatusJson does.
platform::Result<nlohmann::json> StatusDocument(const models::CaptureEnd& end,
                                                const std::optional<services::LiveStatus>& live);

}  // namespace routes
