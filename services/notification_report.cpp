/*
 * Reads the capture of an event and fills in what that kind of event needs; server events need no
 * more than the capture and its link. Names go through PlayerKey here, so the formatters get them
 * ready to escape.
 */
#include "services/notification_report.h"

#include <algorithm>

#include "models/capture.h"
#include "models/player_name.h"

namespace services {
namespace {

// The rows of `maps`' table, each with `points(row)`.
template <typename Points>
std::vector<NotificationReport::Line> Lines(const models::MapScoreList& maps, Points points) {
  std::vector<NotificationReport::Line> lines;
  // Keeps the order of the table's rows, on which the choice of the winner below relies.
  for (const models::ResultTableRow& row : maps.BuildTable().Rows) {
    lines.push_back({.Name = models::PlayerKey(row.Name), .Points = points(row)});
  }
  return lines;
}

}  // namespace

platform::Result<NotificationReport> ReadNotificationReport(models::Persistence& p,
                                                            const models::NotificationEvent& event,
                                                            std::string_view public_url) {
  const models::Capture capture = TRY(p.GetCapturesByID(event.CaptureID));
  NotificationReport report{
      .Event = event, .CaptureID = capture.ID, .CaptureName = models::PlayerKey(capture.Name)};
  // Trailing slashes go, so that the join gives no double slash; an empty public_url leaves a path
  // such as "/captures/7".
  std::string base(public_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  report.Link = base + "/captures/" + std::to_string(capture.ID);

  switch (event.Kind) {
    case models::NotificationEventKind::kMapEnd: {
      const auto map = std::find_if(
          capture.MapScores.begin(), capture.MapScores.end(),
          [&](const models::MapScore& candidate) { return candidate.ID == event.MapScoreID; });
      // The map score may have been removed between the queueing of the event and this read.
      if (map == capture.MapScores.end()) {
        return platform::Fail(platform::Error::NotFound("map score not found"));
      }
      report.Map = models::PlayerKey(map->Map);
      report.GameType = models::PlayerKey(map->GameType);
      report.MapStart = map->StartTime;
      report.MapEnd = event.At;
      // The map's own points, whether or not it counts towards the totals.
      report.Players = Lines(models::MapScoreList{*map},
                             [](const models::ResultTableRow& row) { return row.Individual[0]; });
      // The table's order need not follow the points taken here, so the lines are sorted again;
      // the stable sort leaves equal players in table order.
      std::stable_sort(report.Players.begin(), report.Players.end(),
                       [](const auto& a, const auto& b) { return a.Points > b.Points; });
      break;
    }
    case models::NotificationEventKind::kCaptureEnd:
      report.Players =
          Lines(capture.MapScores, [](const models::ResultTableRow& row) { return row.Total; });
      // Excluded maps are not counted, so Maps can be smaller than the number of map scores.
      report.Maps = std::count_if(capture.MapScores.begin(), capture.MapScores.end(),
                                  [](const models::MapScore& map) { return !map.Excluded; });
      // Compares only the first two lines, which is enough while the table comes sorted by total:
      // 30 and 20 give a winner, 30 and 30 none. A sole player wins with any total.
      if (!report.Players.empty() &&
          (report.Players.size() == 1 || report.Players[0].Points > report.Players[1].Points)) {
        report.Winner = report.Players[0].Name;
      }
      break;
    case models::NotificationEventKind::kServerDown:
    case models::NotificationEventKind::kServerUp:
      break;
  }
  return report;
}

}  // namespace services
