#include "services/record_status.h"

#include <optional>
#include <vector>

namespace services {

platform::Result<> RecordStatus(models::Persistence& p, int64_t captureID,
                                const models::CoD4ServerStatus& status) {
  std::optional<models::MapScore> recentMap = TRY(p.GetRecentMapScore(captureID));
  const bool newMap =
      !recentMap || (status.MapStartTime ? recentMap->StartTime < *status.MapStartTime
                                         : recentMap->Map != status.MapName);
  if (newMap) {
    models::MapScore mapScore{.CaptureID = captureID,
                              .StartTime = status.MapStartTime.value_or(platform::TimePoint::Now()),
                              .Map = status.MapName};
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
