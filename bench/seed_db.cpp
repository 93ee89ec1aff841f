// seed-db: fills a local.db through the store for the HTTP benchmark: active
// captures that point at a game server that never answers, one of them with a
// full history of maps and players, and optionally a large number of score
// rows of other, inactive captures to show what the size of the file costs.

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/persistence.h"
#include "platform/help_flag.h"
#include "platform/text/parse_int.h"

namespace {

using models::Capture;
using models::MapScore;
using models::Score;
using platform::Result;
using platform::TimePoint;

constexpr std::string_view kUsage = R"(Usage: seed-db --port PORT [options]

Creates (or adds to) a scorekeeper database through the program's own store:
active captures of 127.0.0.1:PORT, the first of them with 20 maps of 32
players each. Prints the id of that first capture on standard output. Meant
for an empty file: names that are taken already make it fail.

Options:
  --port PORT           UDP port of the (silent) game server the captures name
  --db PATH             database file to fill (default local.db)
  --captures N          how many active captures, at least 1 (default 50)
  --other-scores N      also add N score rows in maps of inactive captures,
                        32 players to a map and 100 maps to a capture (default 0)
  --help                show this text
)";

constexpr int kBigMaps = 20;
constexpr int kPlayersPerMap = 32;
constexpr int kMapsPerOtherCapture = 100;
// Map scores whose rows go into one statement: 250 x 32 rows x 4 values stays
// well below SQLite's limit of 32,766 bound values.
constexpr int kMapsPerStatement = 250;
constexpr int64_t kMapSeconds = 1200;

struct Options {
  std::string db = "local.db";
  std::string port;
  int64_t captures = 50;
  int64_t other_scores = 0;
};

// Reads the command line into `options`; an error text on a bad option.
std::optional<std::string> ParseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) return fmt::format("unknown option or missing value: {}", option);
    const std::string_view value = argv[++i];
    const auto number = [&](int64_t min, int64_t max, int64_t& out) -> std::optional<std::string> {
      const auto parsed = platform::ParseInt64(value);
      if (!parsed || *parsed < min || *parsed > max) {
        return fmt::format("{} needs a number from {} to {}, not \"{}\"", option, min, max, value);
      }
      out = *parsed;
      return std::nullopt;
    };
    if (option == "--db") {
      options.db = value;
    } else if (option == "--port") {
      int64_t port = 0;
      if (auto problem = number(1, 65535, port)) return problem;
      options.port = std::to_string(port);
    } else if (option == "--captures") {
      if (auto problem = number(1, 100'000, options.captures)) return problem;
    } else if (option == "--other-scores") {
      if (auto problem = number(0, 100'000'000, options.other_scores)) return problem;
    } else {
      return fmt::format("unknown option: {}", option);
    }
  }
  if (options.port.empty()) return "--port is required";
  return std::nullopt;
}

// A map score of `captureID` that started `age` seconds ago, with `players`
// scores (stored by the caller), player i with a score and a positive ping.
Result<MapScore> NewMapScore(models::Persistence& store, int64_t captureID, int map, int64_t age,
                             int players) {
  MapScore map_score{.CaptureID = captureID,
                     .StartTime = TimePoint::FromUnix(TimePoint::Now().seconds - age),
                     .Map = fmt::format("mp_map{}", map % 16)};
  TRY(store.CreateMapScore(map_score));
  for (int player = 0; player < players; ++player) {
    map_score.ScoreList.push_back({.Name = fmt::format("player{}", (player + map) % (players + 8)),
                                   .MapScoreID = map_score.ID,
                                   .Points = player * 3 - 10 + map,
                                   .Ping = 40 + player});
  }
  return map_score;
}

// Stores the scores of `map_scores` in one statement and empties the list.
Result<> FlushScores(models::Persistence& store, std::vector<MapScore>& map_scores) {
  std::vector<Score> scores;
  for (MapScore& map_score : map_scores) {
    scores.insert(scores.end(), map_score.ScoreList.begin(), map_score.ScoreList.end());
  }
  map_scores.clear();
  if (scores.empty()) return {};
  return store.CreateOrUpdateScores(scores);
}

// The active captures; gives the id of the first, which holds the big history.
Result<int64_t> SeedActive(models::Persistence& store, const Options& options) {
  int64_t big_id = 0;
  for (int64_t i = 0; i < options.captures; ++i) {
    Capture capture{
        .Host = "127.0.0.1",
        .Port = options.port,
        .Name = fmt::format("bench capture {}", i + 1),
        .Active = true,
        .Start = TimePoint::FromUnix(TimePoint::Now().seconds - kMapSeconds * kBigMaps)};
    TRY(store.CreateCapture(capture));
    if (i == 0) big_id = capture.ID;
  }
  std::vector<MapScore> pending;
  for (int map = 0; map < kBigMaps; ++map) {
    pending.push_back(
        TRY(NewMapScore(store, big_id, map, kMapSeconds * (kBigMaps - map), kPlayersPerMap)));
  }
  TRY(FlushScores(store, pending));
  return big_id;
}

// `rows` score rows in maps of inactive captures, none of them on the pages
// that the benchmark fetches.
Result<> SeedOther(models::Persistence& store, int64_t rows) {
  std::vector<MapScore> pending;
  int64_t captureID = 0;
  for (int64_t map = 0; rows > 0; ++map) {
    if (map % kMapsPerOtherCapture == 0) {
      Capture capture{.Host = "127.0.0.1",
                      .Port = "1",
                      .Name = fmt::format("old capture {}", map / kMapsPerOtherCapture + 1),
                      .Active = false,
                      .Start = TimePoint::FromUnix(TimePoint::Now().seconds - 86400 * 365)};
      TRY(store.CreateCapture(capture));
      captureID = capture.ID;
    }
    const int players = static_cast<int>(std::min<int64_t>(rows, kPlayersPerMap));
    const int64_t age = 86400 * 365 - kMapSeconds * (map % kMapsPerOtherCapture);
    pending.push_back(TRY(NewMapScore(store, captureID, static_cast<int>(map), age, players)));
    rows -= players;
    if (pending.size() == kMapsPerStatement) TRY(FlushScores(store, pending));
  }
  return FlushScores(store, pending);
}

Result<int64_t> Seed(const Options& options) {
  auto store = TRY(models::NewSQLitePersistence(options.db));
  const int64_t big_id = TRY(SeedActive(*store, options));
  TRY(SeedOther(*store, options.other_scores));
  return big_id;
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::AsksForHelp(argc, argv)) {
    fmt::print("{}", kUsage);
    return 0;
  }
  Options options;
  if (const auto problem = ParseArguments(argc, argv, options)) {
    fmt::print(stderr, "seed-db: {}\n(see --help)\n", *problem);
    return 2;
  }
  const Result<int64_t> big_id = Seed(options);
  if (!big_id) {
    fmt::print(stderr, "seed-db: {}\n", big_id.error().message());
    return 1;
  }
  fmt::print("{}\n", *big_id);
  return 0;
}
