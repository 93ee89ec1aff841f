#pragma once

#include "models/leaderboard_request.h"
#include "models/player_stats.h"
#include "views/render.h"

namespace views {

// The leaderboard page (literals from views/players/leaderboard): its
// controls showing `request`, the players of `page` in rank order, each
// name in its colours linking to his page, and links to the pages before
// and after. An empty page says so.
Component Leaderboard(models::LeaderboardRequest request, models::LeaderboardPage page);

}  // namespace views
