#pragma once

#include <cstdint>
#include <string>

#include "models/player_stats.h"

namespace models {

// A leaderboard as its page and its JSON ask for it: the parameters as
// given (for the controls and the paging links) and the query they make
// (services/leaderboard.h reads them).
struct LeaderboardRequest {
  std::string Period;  // "day", "week", "month", "all", or "range" for from/to
  std::string From;    // as given, "YYYY-MM-DD" or empty
  std::string To;
  std::string Capture;  // the id as given, or empty
  std::string Map;
  std::string Name;  // the q parameter
  std::string Sort;  // "total" or "average"
  int64_t Page = 1;
  LeaderboardQuery Query;
};

}  // namespace models
