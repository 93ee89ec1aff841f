#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "models/player_stats.h"
#include "routes/routes.h"

namespace routes {

// The players' routes, each a handler for Make, served on the I/O thread
// (their reads take a reader as a capture's page does):
//   GET /players         the leaderboard page (services/leaderboard.h reads its
//                        parameters); a parameter it cannot read is answered 400
//                        with the reason;
//   GET /players.json    the same as JSON (routes/players_json.h);
//   GET /players/{name}  the player's page, {name} being his name without
//                        colours, URL-escaped; with ".json" after it, as JSON.
//                        An unknown player fails with kNotFound (404);
//   GET /captures/{captureID}/badge.svg  the capture's badge (CaptureBadge),
//                        cacheable for ten seconds; fails as a capture's page.
// `server` renders the pages, `cs` gives the badge its capture.
std::vector<std::pair<std::string_view, HTTPHandler>> PlayerRoutes(
    std::shared_ptr<Server> server, std::shared_ptr<services::CaptureService> cs,
    std::shared_ptr<models::PlayerStats> stats);

}  // namespace routes
