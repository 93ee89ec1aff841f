#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/notification_event.h"
#include "models/persistence.h"
#include "platform/error.h"
#include "platform/time_point.h"

namespace services {

// What a notification says, read from the store, before any format: names
// without their colour codes, as the messages show them.
struct NotificationReport {
  struct Line {
    std::string Name;
    int64_t Points = 0;  // on the map (map_end), or the capture's total (capture_end)
  };

  models::NotificationEvent Event;
  int64_t CaptureID = 0;
  std::string CaptureName;
  std::string Link;  // the capture's page: absolute with a public address, else its path

  // map_end: the map that ended.
  std::string Map, GameType;
  platform::TimePoint MapStart, MapEnd;

  // map_end and capture_end: players by points, highest first, without bots
  // and lines without a ping (as the page leaves them out).
  std::vector<Line> Players;
  // capture_end: the maps that count, and the player strictly ahead of all
  // others (none on a tie or without players).
  int64_t Maps = 0;
  std::optional<std::string> Winner;
};

// The report of `event`, read from `p`, with links under `public_url` (an
// absolute URL, or empty to give paths only). A capture or map score that is
// gone fails with kNotFound; other failures are the store's.
platform::Result<NotificationReport> ReadNotificationReport(models::Persistence& p,
                                                            const models::NotificationEvent& event,
                                                            std::string_view public_url);

}  // namespace services
