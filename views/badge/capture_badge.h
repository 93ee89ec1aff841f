#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "views/render.h"

namespace views {

// What a capture's badge shows.
struct BadgeFacts {
  std::string CaptureName;
  bool Live = false;                   // active; else ended
  std::string Map;                     // the map now (or last), empty when none
  std::optional<int64_t> Players;      // on the server at its last answer
  std::string Leader;                  // the top of the table, colour codes kept
  std::optional<int64_t> LeaderTotal;  // none without scores
};

// The badge of a capture as a standalone SVG document (literals from
// views/badge/capture_badge): its name, live or ended, the map and the
// players now, and the leader with his total, names without colour codes
// and cut to fit. Fails only when the literal file cannot be read.
Component CaptureBadge(BadgeFacts facts);

}  // namespace views
