#include "services/record_status.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/player_name.h"
#include "services/map_change.h"
#include "services/map_limit.h"
#include "services/map_restart.h"

namespace services {

namespace {

// Records the poll against `last`; on success leaves in `next` what the
// following poll compares with, and none when nothing was recorded.
platform::Result<> RecordInOrder(models::Persistence& p, int64_t captureID,
                                 const models::CoD4ServerStatus& status, platform::TimePoint asked,
                                 LastPoll last, std::optional<LastPoll>& next) {
  const std::vector<models::Score> players = TellApart(status.Score);
  const std::string_view game_type = status.Variable("g_gametype");
  MapDecision decision = DecideMap(last.Latest, status, asked);
  if (!decision.is_new && last.Latest && RestartedSameMap(last, game_type, players)) {
    decision = RestartedMap(*last.Latest, status, asked);
  }

  models::MapScore map_score = last.Latest ? last.Latest->Map : models::MapScore{};
  if (decision.latest_start) {
    TRY(p.SetMapScoreStart(map_score.ID, *decision.latest_start));
    map_score.StartTime = *decision.latest_start;
  }
  LastPoll recorded;
  if (decision.is_new) {
    if (last.Latest) {  // the map before has ended, with this poll as its end
      TRY(p.QueueNotification({.Kind = models::NotificationEventKind::kMapEnd,
                               .CaptureID = captureID,
                               .MapScoreID = last.Latest->Map.ID,
                               .At = asked}));
    }
    if (TRY(EndsAtMapLimit(p, captureID))) return {};  // the map after the last is not recorded
    map_score = {.CaptureID = captureID,
                 .StartTime = decision.start,
                 .Map = status.MapName,
                 .GameType = std::string(game_type)};
    TRY(p.CreateMapScore(map_score));
  } else {
    recorded.Players = std::move(last.Players);
  }
  decision.clock.MapScoreID = map_score.ID;
  TRY(p.SaveMapClock(decision.clock));
  recorded.Latest = models::LatestMap{.Map = map_score, .Clock = decision.clock};

  for (auto& [key, player] : recorded.Players) player.LastPoints.reset();
  std::vector<models::Score> scores;
  scores.reserve(players.size());
  for (const models::Score& player : players) {
    StoredPlayer& stored = recorded.Players[models::PlayerKey(player.Name)];
    if (!stored.Name.empty() && stored.Name != player.Name) {
      TRY(p.RenameScore(map_score.ID, stored.Name, player.Name));
    }
    stored = {.Name = player.Name, .LastPoints = player.Points};
    scores.push_back({.Name = player.Name,
                      .MapScoreID = map_score.ID,
                      .Points = player.Points,
                      .Ping = player.Ping});
  }
  if (!scores.empty()) TRY(p.CreateOrUpdateScores(scores));
  next = std::move(recorded);
  return {};
}

}  // namespace

platform::Result<> RecordStatus(models::Persistence& p, LastPolls& last_polls, int64_t captureID,
                                const models::CoD4ServerStatus& status, platform::TimePoint asked) {
  std::optional<LastPoll> next;
  platform::Result<> recorded =
      p.WriteTogether([&](models::Persistence& store) -> platform::Result<> {
        LastPoll last = TRY(last_polls.Take(store, captureID));
        return RecordInOrder(store, captureID, status, asked, std::move(last), next);
      });
  // What was not recorded is read from the store by the next poll.
  if (recorded && next) last_polls.Keep(captureID, std::move(*next));
  return recorded;
}

}  // namespace services
