#pragma once

#include <cstdint>
#include <string>

#include "models/leaderboard_request.h"

namespace views {

// The query text (after '?') of the leaderboard `request` on page `page`,
// its values escaped, without the parameters left at their defaults.
std::string LeaderboardQueryText(const models::LeaderboardRequest& request, int64_t page);

}  // namespace views
