#include "routes/players_json.h"

#include <nlohmann/json.hpp>

#include "routes/utc_time_text.h"

namespace routes {
namespace {

using nlohmann::json;

json TextOrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

std::string Dump(const json& document) {
  return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

platform::Result<std::string> LeaderboardJson(const models::LeaderboardRequest& request,
                                              const models::LeaderboardPage& page) {
  json players = json::array();
  for (const models::PlayerStanding& standing : page.Players) {
    players.push_back({{"rank", standing.Rank},
                       {"player", standing.Key},
                       {"name", standing.Name},
                       {"total", standing.Total},
                       {"maps", standing.Maps},
                       {"average", standing.Average},
                       {"best", standing.Best},
                       {"last_seen", TRY(UtcTimeText(standing.LastSeen))}});
  }
  const models::LeaderboardQuery& query = request.Query;
  const int64_t per_page = models::LeaderboardPage::kPlayersPerPage;
  return Dump({{"period",
                {{"name", request.Period},
                 {"month", TextOrNull(query.Month)},
                 {"from", TextOrNull(query.FromDay)},
                 {"to", TextOrNull(query.ToDay)}}},
               {"capture", query.CaptureID ? json(*query.CaptureID) : json(nullptr)},
               {"map", TextOrNull(query.Map)},
               {"q", TextOrNull(query.NameContains)},
               {"sort", request.Sort},
               {"page", request.Page},
               {"pages", (page.PlayerCount + per_page - 1) / per_page},
               {"player_count", page.PlayerCount},
               {"players", std::move(players)}});
}

platform::Result<std::string> PlayerJson(const models::PlayerProfile& player) {
  json captures = json::array();
  for (const models::PlayerCapture& capture : player.Captures) {
    captures.push_back({{"id", capture.CaptureID},
                        {"name", TextOrNull(capture.CaptureName)},
                        {"total", capture.Total},
                        {"maps", capture.Maps},
                        {"rank", capture.Rank},
                        {"players", capture.Players},
                        {"last_map", TRY(UtcTimeText(capture.LastMapStart))}});
  }
  json maps = json::array();
  for (const models::PlayerMapName& map : player.MapNames) {
    maps.push_back(
        {{"map", map.Map}, {"maps", map.Maps}, {"average", map.Average}, {"best", map.Best}});
  }
  json recent = json::array();
  for (const models::PlayerMapPoint& point : player.RecentMaps) {
    recent.push_back(
        {{"start", TRY(UtcTimeText(point.Start))}, {"map", point.Map}, {"score", point.Score}});
  }
  return Dump({{"player", player.Key},
               {"name", player.Name},
               {"total", player.Total},
               {"maps", player.Maps},
               {"average", player.Maps == 0 ? 0.0
                                            : static_cast<double>(player.Total) /
                                                  static_cast<double>(player.Maps)},
               {"best", player.Best},
               {"last_seen", TRY(UtcTimeText(player.LastSeen))},
               {"names", player.Names},
               {"captures", std::move(captures)},
               {"capture_count", player.CaptureCount},
               {"map_names", std::move(maps)},
               {"recent_maps", std::move(recent)}});
}

}  // namespace routes
