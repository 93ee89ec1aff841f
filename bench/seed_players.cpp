// seed-players: fills a database with a year of league nights for the
// players' benchmark: every day each of 24 servers has a capture of 36 maps
// of 32 players (one of them a bot), 10,091,520 score rows in all, drawn
// from 10,000 players who keep mostly to their own server and now and then
// change their colours. The rows are written straight into the three tables,
// as a file of an older build holds them; then the program's own store opens
// the file and makes the players' tables, which it times.

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "models/sqlite_persistence.h"
#include "models/time_text.h"
#include "platform/help_flag.h"
#include "platform/sqlite/connection.h"
#include "platform/sqlite/transaction.h"
#include "platform/text/parse_int.h"

namespace {

using platform::Result;
using platform::TimePoint;
using platform::sqlite::Connection;
using platform::sqlite::Statement;
using platform::sqlite::Transaction;

constexpr std::string_view kUsage = R"(Usage: seed-players [--db PATH] [--days N]

Fills PATH (default players.db, which must not exist) with N days (default
365, ending yesterday) of 24 captures a day, 36 maps of 32 players each, then
opens it with the store, which adds the players' tables, and prints how long
each step took.
)";

constexpr int kServers = 24;
constexpr int kMapsPerCapture = 36;
constexpr int kPlayersPerMap = 32;  // the last is a bot
constexpr int kPlayers = 10'000;
constexpr int kPlayersPerServer = kPlayers / kServers;
constexpr int64_t kMapSeconds = 1200;
constexpr std::array<std::string_view, 16> kMapNames = {
    "mp_crash",     "mp_strike",   "mp_backlot",  "mp_crossfire", "mp_citystreets", "mp_vacant",
    "mp_overgrown", "mp_pipeline", "mp_bog",      "mp_showdown",  "mp_convoy",      "mp_countdown",
    "mp_bloc",      "mp_farm",     "mp_shipment", "mp_broadcast"};

// A small deterministic generator, so that every run seeds the same file.
struct Random {
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  int64_t Below(int64_t n) { return static_cast<int64_t>(Next() % static_cast<uint64_t>(n)); }
};

Result<> Run(Connection& db, std::string_view sql) {
  Statement statement = TRY(db.Prepare(sql));
  while (TRY(statement.Step())) {
  }
  return {};
}

// The player of slot `slot` on a map of server `server`: mostly the
// server's regulars, one in eight from anywhere.
int PlayerOf(Random& random, int server) {
  if (random.Below(8) == 0) return static_cast<int>(random.Below(kPlayers));
  return server * kPlayersPerServer + static_cast<int>(random.Below(kPlayersPerServer));
}

std::string NameOf(Random& random, int player) {
  // Now and then a player shows up in colours.
  if (random.Below(10) == 0) return fmt::format("^{}player{}", random.Below(10), player);
  return fmt::format("player{}", player);
}

Result<> SeedDay(Connection& db, Random& random, int64_t day_start, int day) {
  Transaction write = TRY(Transaction::Begin(db, Transaction::Kind::kWrite));
  for (int server = 0; server < kServers; ++server) {
    const std::string start = TRY(models::TimeText(TimePoint::FromUnix(day_start + 36000)));
    int64_t capture_id = 0;
    {
      Statement capture =
          TRY(db.Prepare(R"(INSERT INTO "captures" ("host", "port", "name", "active", "start") )"
                         R"(VALUES ('127.0.0.1', '1', ?, 0, ?) RETURNING "id")"));
      capture.Bind(fmt::format("server {} night {}", server + 1, day + 1)).Bind(start);
      TRY(capture.Step());
      capture_id = capture.Int64(0);
      while (TRY(capture.Step())) {
      }
    }
    for (int map = 0; map < kMapsPerCapture; ++map) {
      const int64_t map_start = day_start + 36000 + map * kMapSeconds;
      int64_t map_id = 0;
      {
        Statement insert = TRY(db.Prepare(
            R"(INSERT INTO "map_scores" ("capture_id", "start_time", "map") VALUES (?, ?, ?) )"
            R"(RETURNING "id")"));
        insert.Bind(capture_id)
            .Bind(TRY(models::TimeText(TimePoint::FromUnix(map_start))))
            .Bind(kMapNames[static_cast<size_t>((map + server) % 16)]);
        TRY(insert.Step());
        map_id = insert.Int64(0);
        while (TRY(insert.Step())) {
        }
      }
      for (int slot = 0; slot < kPlayersPerMap; ++slot) {
        const bool bot = slot == kPlayersPerMap - 1;
        Statement score = TRY(
            db.Prepare(R"(INSERT OR IGNORE INTO "scores" ("name", "mapscore_id", "score", "ping") )"
                       R"(VALUES (?, ?, ?, ?))"));
        score.Bind(bot ? fmt::format("bot{}", server) : NameOf(random, PlayerOf(random, server)))
            .Bind(map_id)
            .Bind(random.Below(80) - 5)
            .Bind(bot ? 0 : 20 + random.Below(150));
        while (TRY(score.Step())) {
        }
      }
    }
  }
  return write.Commit();
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Result<> Seed(const std::string& path, int days) {
  auto started = std::chrono::steady_clock::now();
  {
    // The store makes the file as today's build does; the players' tables go
    // again, so that the file is one of a build before them.
    TRY(models::NewSQLitePersistence(path));
    auto db = TRY(Connection::Open("file:" + path));
    for (std::string_view table : {"player_maps", "player_days", "players"}) {
      TRY(Run(*db, fmt::format(R"(DROP TABLE "{}")", table)));
    }
    Random random;
    const int64_t today = TimePoint::Now().seconds / 86400 * 86400;
    for (int day = 0; day < days; ++day) {
      TRY(SeedDay(*db, random, today - static_cast<int64_t>(days - day) * 86400, day));
    }
  }
  fmt::print("score rows: {}, written in {:.1f} s\n",
             int64_t{days} * kServers * kMapsPerCapture * kPlayersPerMap, SecondsSince(started));
  started = std::chrono::steady_clock::now();
  TRY(models::NewSQLitePersistence(path));
  fmt::print("first start of the store on it (players' tables made): {:.1f} s\n",
             SecondsSince(started));
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::AsksForHelp(argc, argv)) {
    fmt::print("{}", kUsage);
    return 0;
  }
  std::string path = "players.db";
  int64_t days = 365;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--db") {
      path = argv[i + 1];
    } else if (option == "--days") {
      const auto parsed = platform::ParseInt64(argv[i + 1]);
      if (!parsed || *parsed < 1 || *parsed > 3650) {
        fmt::print(stderr, "seed-players: --days needs a number from 1 to 3650\n");
        return 2;
      }
      days = *parsed;
    } else {
      fmt::print(stderr, "seed-players: unknown option: {}\n(see --help)\n", option);
      return 2;
    }
  }
  if (argc % 2 == 0) {
    fmt::print(stderr, "seed-players: missing value (see --help)\n");
    return 2;
  }
  if (const Result<> seeded = Seed(path, static_cast<int>(days)); !seeded) {
    fmt::print(stderr, "seed-players: {}\n", seeded.error().message());
    return 1;
  }
  return 0;
}
