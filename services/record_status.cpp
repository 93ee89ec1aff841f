#include "services/record_status.h"

#include <optional>
#include <vector>

#include "services/map_limit.h"

namespace services {

platform::Result<> RecordStatus(models::Persistence& p, int64_t captureID,
                                const models::CoD4ServerStatus& status) {
  std::optional<models::MapScore> recentMap = TRY(p.GetRecentMapScore(captureID));
  if (!recentMap || recentMap->StartTime < status.MapStartTime) {
    if (TRY(EndsAtMapLimit(p, captureID))) return {};  // the map after the last is not recorded
    models::MapScore mapScore{
        .CaptureID = captureID, .StartTime = status.MapStartTime, .Map = status.MapName};
    TRY(p.CreateMapScore(mapScore));
    recentMap = TRY(p.GetRecentMapScore(captureID));
    if (!recentMap) {
      return platform::Fail(platform::Error::Other("the new map score cannot be read back"));
    }
  }

  if (status.Score.empty()) return {};
  std::vector<models::Score> scores;
  scores.reserve(status.Score.size());
  for (const models::Score& player : status.Score) {
    scores.push_back({.Name = player.Name,
                      .MapScoreID = recentMap->ID,
                      .Points = player.Points,
                      .Ping = player.Ping});
  }
  return p.CreateOrUpdateScores(scores);
}

}  // namespace services
