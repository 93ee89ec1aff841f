#pragma once

#include <cstdint>
#include <string>

#include "models/leaderboard_request.h"
#include "platform/error.h"
#include "platform/form.h"
#include "platform/time_point.h"

namespace services {

using models::LeaderboardRequest;

// The longest map name or name part a leaderboard takes; a longer one is
// refused rather than searched for.
inline constexpr size_t kMaxFilterBytes = 100;

// Reads the parameters of a leaderboard: `period` (day: the UTC day of
// `now`; week: its week from Monday; month: its calendar month, the
// default; all), or `from` and `to` (UTC dates, either may be left out,
// which then wins over `period`), `capture` (an id), `map`, `q`, `sort`
// (total, the default, or average) and `page` (from 1). A value that is
// none of these fails with kInvalidInput and a message that names the
// parameter; empty values are left out.
platform::Result<LeaderboardRequest> ReadLeaderboardRequest(const platform::FormValues& form,
                                                            platform::TimePoint now);

}  // namespace services
