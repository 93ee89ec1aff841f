#include "tools/gameserver_standin/match.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <string_view>

#include "platform/local_time.h"

namespace gameserver_standin {
namespace {

constexpr std::array<std::string_view, 16> kPlayerNames = {
    "Soap",  "Price",   "Gaz",    "Ghost",      "Roach",   "Griggs", "Sandman", "Nikolai",
    "Viper", "Mad Dog", "K\"Bar", "Zakhaev Jr", "Kamarov", "Frost",  "Truck",   "Meat"};

constexpr std::chrono::seconds kScoringInterval{10};
constexpr std::chrono::seconds kPingInterval{5};

// A well-mixed 64-bit value of `a` and `b` (splitmix64 finaliser).
uint64_t Mix(uint64_t a, uint64_t b) {
  uint64_t z = a * 0x9E3779B97F4A7C15ULL + b + 0x632BE59BD9B4E5B9ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::string PlayerName(int player, const std::vector<std::string>& names) {
  if (player < static_cast<int>(names.size())) return names[player];
  const std::string_view base = kPlayerNames[player % kPlayerNames.size()];
  const int round = player / static_cast<int>(kPlayerNames.size());
  return round == 0 ? std::string(base) : fmt::format("{} {}", base, round + 1);
}

// Points for one scoring interval: mostly nothing or a kill (10), sometimes
// two kills or an assist.
int64_t PointsFor(int player, int64_t map_index, int64_t interval) {
  constexpr std::array<int64_t, 8> kPoints = {0, 0, 0, 10, 10, 5, 20, 0};
  return kPoints[Mix(static_cast<uint64_t>(player) << 32 | static_cast<uint64_t>(map_index),
                     static_cast<uint64_t>(interval)) %
                 kPoints.size()];
}

// The asctime form of `time` in the local zone, without the newline.
std::string AsctimeText(Clock::time_point time) {
  const std::time_t seconds = Clock::to_time_t(time);
  std::tm local{};
  platform::LocalTime(seconds, local);
  std::array<char, 32> text{};
  const size_t length = std::strftime(text.data(), text.size(), "%a %b %e %H:%M:%S %Y", &local);
  return std::string(text.data(), length);
}

std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += separator;
    joined += part;
  }
  return joined;
}

}  // namespace

Match::Match(MatchSettings settings) : settings_(settings) {
  settings_.map_duration = std::max(settings_.map_duration, std::chrono::seconds(1));
  settings_.players = std::clamp(settings_.players, 0, 64);
}

const std::vector<std::string>& Match::Maps() {
  static const std::vector<std::string> maps = {
      "mp_crash", "mp_backlot", "mp_strike",    "mp_crossfire",   "mp_district",
      "mp_bog",   "mp_vacant",  "mp_overgrown", "mp_citystreets", "mp_showdown"};
  return maps;
}

MatchState Match::At(Clock::time_point now) const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
      std::max(now - settings_.start, Clock::duration::zero()));
  const int64_t map_index = elapsed / settings_.map_duration;
  const auto into_map = elapsed - map_index * settings_.map_duration;
  const int64_t intervals = into_map / kScoringInterval;
  const int64_t ping_slot = elapsed / kPingInterval;

  MatchState state;
  state.map = Maps()[static_cast<size_t>(map_index) % Maps().size()];
  state.map_start = settings_.start + map_index * settings_.map_duration;
  for (int player = 0; player < settings_.players; ++player) {
    PlayerState& entry = state.players.emplace_back();
    entry.name = PlayerName(player, settings_.names);
    for (int64_t interval = 0; interval < intervals; ++interval) {
      entry.score += PointsFor(player, map_index, interval);
    }
    const uint64_t base_ping = 25 + 15 * static_cast<uint64_t>(player % 5);
    entry.ping = static_cast<int64_t>(base_ping + Mix(player, ping_slot) % 30);
  }
  return state;
}

std::string StatusReply(const MatchState& state) {
  std::string reply = "\xFF\xFF\xFF\xFFstatusResponse\n";
  fmt::format_to(std::back_inserter(reply),
                 "\\_Admin\\stand-in\\_Maps\\{}\\fs_game\\\\g_compassShowEnemies\\0"
                 "\\g_gametype\\war\\gamename\\Call of Duty 4\\g_mapStartTime\\{}"
                 "\\protocol\\6\\shortversion\\1.7\\sv_hostname\\^1Stand-in ^7CoD4 ^2Server"
                 "\\sv_maxclients\\{}\\sv_maxPing\\0\\sv_pure\\1\\sv_voice\\0\\mapname\\{}\n",
                 Joined(Match::Maps(), "-"), AsctimeText(state.map_start),
                 std::max<size_t>(18, state.players.size()), state.map);
  for (const PlayerState& player : state.players) {
    fmt::format_to(std::back_inserter(reply), "{} {} \"{}\"\n", player.score, player.ping,
                   player.name);
  }
  return reply;
}

}  // namespace gameserver_standin
