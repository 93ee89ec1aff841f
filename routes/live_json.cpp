#include "routes/live_json.h"

#include <nlohmann/json.hpp>

#include "routes/status_json.h"
#include "routes/utc_time_text.h"
#include "views/capture/capture.h"

namespace routes {

using nlohmann::json;

platform::Result<LiveDocument> LiveJson(const models::Capture& capture,
                                        const models::CaptureEnd& end,
                                        const std::optional<services::LiveStatus>& live) {
  json status = TRY(StatusDocument(end, live));
  status.erase("last_answer");
  if (status["state"] == "live") status["since"] = nullptr;

  json maps = json::array();
  for (const models::MapScore& map : capture.MapScores) {
    maps.push_back({{"id", map.ID},
                    {"map", map.Map},
                    {"gametype", map.GameType.empty() ? json(nullptr) : json(map.GameType)},
                    {"start", TRY(UtcTimeText(map.StartTime))},
                    {"excluded", map.Excluded}});
  }
  json players = json::array();
  for (models::ResultTableRow& row : capture.MapScores.BuildTable().Rows) {
    players.push_back({{"name", std::move(row.Name)},
                       {"total", row.Total},
                       {"scores", std::move(row.Individual)}});
  }
  const json document = {
      {"active", end.Active},    {"table_maps", views::kPageMaps}, {"status", std::move(status)},
      {"maps", std::move(maps)}, {"players", std::move(players)},
  };
  LiveDocument answer{.Body = document.dump(-1, ' ', false, json::error_handler_t::replace)};
  if (live && live->LastAnswer) answer.LastAnswer = TRY(UtcTimeText(*live->LastAnswer));
  return answer;
}

}  // namespace routes
