// players-latency: how long the players' reads take on a file that
// seed-players filled; prints the median, p99 and maximum of each.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "models/player_stats.h"
#include "platform/help_flag.h"
#include "platform/time_point.h"

namespace {

using models::LeaderboardQuery;

constexpr std::string_view kUsage = R"(Usage: players-latency [PATH]

Times the players' reads on PATH (default players.db), a file that
seed-players made: the month's leaderboard and others, and player pages.
)";

std::string DayText(int64_t unix_seconds) {
  const std::time_t t = unix_seconds;
  std::tm utc{};
  gmtime_r(&t, &utc);
  return fmt::format("{:04}-{:02}-{:02}", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
}

int64_t DayOfMonth(int64_t unix_seconds) {
  const std::time_t t = unix_seconds;
  std::tm utc{};
  gmtime_r(&t, &utc);
  return utc.tm_mday;
}

// Runs `read` `rounds` times and prints its figures; false when it failed.
bool Time(std::string_view what, const std::function<bool(int)>& read, int rounds = 200) {
  std::vector<double> millis;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    if (!read(round)) return false;
    millis.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(millis.begin(), millis.end());
  fmt::print("{:<44} median {:7.2f} ms  p99 {:7.2f} ms  max {:7.2f} ms\n", what,
             millis[millis.size() / 2], millis[millis.size() * 99 / 100], millis.back());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::AsksForHelp(argc, argv)) {
    fmt::print("{}", kUsage);
    return 0;
  }
  models::PlayerStats stats(std::string("file:") + (argc > 1 ? argv[1] : "players.db"));
  const int64_t now = platform::TimePoint::Now().seconds;
  // Early in a month its leaderboard has little to sum: the month before is
  // a whole one.
  const LeaderboardQuery month{.Month = DayText(now - (DayOfMonth(now) + 1) * 86400).substr(0, 7)};
  const LeaderboardQuery days30{.FromDay = DayText(now - 29 * 86400), .ToDay = DayText(now)};
  const auto board = [&](LeaderboardQuery query) {
    return [&stats, query](int round) {
      LeaderboardQuery paged = query;
      paged.Page = 1 + round % 3;
      auto page = stats.Leaderboard(paged);
      if (!page) fmt::print(stderr, "players-latency: {}\n", page.error().message());
      return page.has_value();
    };
  };
  LeaderboardQuery month_average = month;
  month_average.SortBy = LeaderboardQuery::Order::kAverage;
  LeaderboardQuery month_named = month;
  month_named.NameContains = "er12";
  LeaderboardQuery month_map = month;
  month_map.Map = "mp_crash";
  LeaderboardQuery week{.FromDay = DayText(now - 6 * 86400), .ToDay = DayText(now)};
  LeaderboardQuery capture{.CaptureID = 1000};
  LeaderboardQuery all;
  const bool ok = Time("leaderboard, last whole month, by total", board(month)) &&
                  Time("leaderboard, month, by average", board(month_average)) &&
                  Time("leaderboard, month, name contains \"er12\"", board(month_named)) &&
                  Time("leaderboard, month, one map", board(month_map)) &&
                  Time("leaderboard, week", board(week)) &&
                  Time("leaderboard, last 30 days (from, to)", board(days30), 50) &&
                  Time("leaderboard, one capture, all time", board(capture)) &&
                  Time("player page (a different player each round)",
                       [&](int round) {
                         auto player = stats.Player(fmt::format("player{}", round * 37 % 10'000));
                         if (!player)
                           fmt::print(stderr, "players-latency: {}\n", player.error().message());
                         return player.has_value();
                       }) &&
                  Time("leaderboard, all time", board(all), 20);
  return ok ? 0 : 1;
}
