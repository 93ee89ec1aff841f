#pragma once

#include <optional>
#include <string>

#include "models/capture.h"
#include "models/capture_end.h"
#include "platform/error.h"
#include "services/live_status.h"

namespace routes {

// What an open capture page refreshes from: the table, the chart's data and
// the status line in one document, and, apart from it, when the game server
// last answered.
struct LiveDocument {
  // {"active": bool, "table_maps": n,
  //  "status": status.json's document without "last_answer", and with
  //            "since" null while "live" (the time of the last answer),
  //  "maps": [{"id", "map", "gametype", "start", "excluded"}, ...],
  //  "players": [{"name", "total", "scores": [n, ...]}, ...]}
  // with a "maps" entry per map column and a "scores" value per map (0 where
  // nothing counted), in the rows and the order of the page (BuildTable);
  // the page's table shows the newest "table_maps" of them. It holds no
  // time that moves by itself, so it stays the same, byte for byte, while
  // the capture and its status do: only the answer time changes with each
  // poll, and it is kept out of it.
  std::string Body;
  // The game server's last answer in RFC 3339 UTC; none before the first.
  std::optional<std::string> LastAnswer;
};

// The document of `capture` (with its map scores), `end` and the scanner's
// `live` status, none before its first poll. Bytes that are no valid UTF-8
// become U+FFFD. Fails only for a time outside the years 0 to 9999.
platform::Result<LiveDocument> LiveJson(const models::Capture& capture,
                                        const models::CaptureEnd& end,
                                        const std::optional<services::LiveStatus>& live);

}  // namespace routes
