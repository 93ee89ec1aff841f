#pragma once

// The match that the stand-in game server pretends to host: a rotation of maps,
// each played for a fixed time, and a few players whose scores grow over a map
// and whose pings wander. The state is a pure function of the time asked about.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace gameserver_standin {

using Clock = std::chrono::system_clock;

struct MatchSettings {
  Clock::time_point start;  // when the first map began; whole seconds
  std::chrono::seconds map_duration{180};
  int players = 6;                 // 0 to 64
  std::vector<std::string> names;  // the first players' names, in place of the built-in ones
};

struct PlayerState {
  std::string name;
  int64_t score = 0;
  int64_t ping = 0;
};

struct MatchState {
  std::string map;
  Clock::time_point map_start;
  std::vector<PlayerState> players;
};

class Match {
 public:
  explicit Match(MatchSettings settings);

  // The map being played at `now`, when it began, and every player's score
  // (which only grows during a map and starts at 0 on the next) and ping.
  // A time before the start reads as the start.
  MatchState At(Clock::time_point now) const;

  // The map rotation in play order.
  static const std::vector<std::string>& Maps();

 private:
  MatchSettings settings_;
};

// The text a Call of Duty 4 server sends for `state`: the statusResponse line,
// the variables line (sv_hostname with colour codes, mapname, g_mapStartTime
// as asctime writes the local time, _Maps, g_gametype, sv_maxclients and a few
// more) and one `score ping "name"` line per player, each line ended by '\n'.
std::string StatusReply(const MatchState& state);

}  // namespace gameserver_standin
