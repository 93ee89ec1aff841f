#include "services/record_status.h"

#include <optional>
#include <vector>

#include "services/map_change.h"
#include "services/map_limit.h"

namespace services {

namespace {

platform::Result<> RecordInOrder(models::Persistence& p, int64_t captureID,
                                 const models::CoD4ServerStatus& status,
                                 platform::TimePoint asked) {
  const std::optional<models::LatestMap> latest = TRY(p.GetLatestMap(captureID));
  MapDecision decision = DecideMap(latest, status, asked);
  int64_t mapScoreID = latest ? latest->Map.ID : 0;
  if (decision.latest_start) TRY(p.SetMapScoreStart(mapScoreID, *decision.latest_start));
  if (decision.is_new) {
    if (TRY(EndsAtMapLimit(p, captureID))) return {};  // the map after the last is not recorded
    models::MapScore mapScore{
        .CaptureID = captureID, .StartTime = decision.start, .Map = status.MapName};
    TRY(p.CreateMapScore(mapScore));
    mapScoreID = mapScore.ID;
  }
  decision.clock.MapScoreID = mapScoreID;
  TRY(p.SaveMapClock(decision.clock));

  if (status.Score.empty()) return {};
  std::vector<models::Score> scores;
  scores.reserve(status.Score.size());
  for (const models::Score& player : status.Score) {
    scores.push_back({.Name = player.Name,
                      .MapScoreID = mapScoreID,
                      .Points = player.Points,
                      .Ping = player.Ping});
  }
  return p.CreateOrUpdateScores(scores);
}

}  // namespace

platform::Result<> RecordStatus(models::Persistence& p, int64_t captureID,
                                const models::CoD4ServerStatus& status, platform::TimePoint asked) {
  return p.WriteTogether(
      [&](models::Persistence& store) { return RecordInOrder(store, captureID, status, asked); });
}

}  // namespace services
