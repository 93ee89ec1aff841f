#pragma once

#include <string>

#include "models/leaderboard_request.h"
#include "models/player_stats.h"
#include "platform/error.h"

namespace routes {

// GET /players.json: {"period": {"name", "month", "from", "to"}, "capture",
// "map", "q", "sort", "page", "pages", "player_count", "players": [{"rank",
// "player", "name", "total", "maps", "average", "best", "last_seen"}…]};
// "player" is the name without colours that names his page, "name" his
// latest coloured form; parameters not given are null. Fails only for a time
// that has no RFC 3339 form.
platform::Result<std::string> LeaderboardJson(const models::LeaderboardRequest& request,
                                              const models::LeaderboardPage& page);

// GET /players/{name}.json: {"player", "name", "total", "maps", "average",
// "best", "last_seen", "names": […], "captures": [{"id", "name", "total",
// "maps", "rank", "players", "last_map"}…], "capture_count", "map_names":
// [{"map", "maps", "average", "best"}…], "recent_maps": [{"start", "map",
// "score"}…]}; a deleted capture's name is null. Fails as LeaderboardJson.
platform::Result<std::string> PlayerJson(const models::PlayerProfile& player);

}  // namespace routes
