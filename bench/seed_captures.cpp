// seed_captures: fills a scorekeeper database with captures for bench/scan,
// through the store's own code, and afterwards counts what the scanner
// recorded for them.
//
//   seed_captures seed DB COUNT HOST FIRST_PORT
//       creates COUNT active captures of HOST, on ports FIRST_PORT and up
//   seed_captures recorded DB
//       prints "captures C, with map scores M, with scores S"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/persistence.h"
#include "platform/sqlite/connection.h"
#include "platform/text/parse_int.h"
#include "platform/time_point.h"

namespace {

// A count or a port: a decimal integer from 0 to INT_MAX.
std::optional<int> ParseNumber(std::string_view text) {
  const auto value = platform::ParseInt64(text);
  if (!value || *value < 0 || *value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*value);
}

platform::Result<> Seed(models::Persistence& store, int count, const std::string& host,
                        int first_port) {
  const platform::TimePoint now = platform::TimePoint::Now();
  for (int i = 0; i < count; ++i) {
    models::Capture capture{.Host = host,
                            .Port = std::to_string(first_port + i),
                            .Name = fmt::format("bench capture {}", i + 1),
                            .Active = true,
                            .Start = now};
    TRY(store.CreateCapture(capture));
  }
  return {};
}

// Counted in SQL: the store has no operation that counts, and loading every
// capture would take longer than the run.
platform::Result<> PrintRecorded(const std::string& location) {
  auto connection = TRY(platform::sqlite::Connection::Open("file:" + location));
  const auto count = [&connection](std::string_view sql) -> platform::Result<int64_t> {
    platform::sqlite::Statement statement = TRY(connection->Prepare(sql));
    TRY(statement.Step());
    return statement.Int64(0);
  };
  const int64_t captures = TRY(count(R"(SELECT count(*) FROM "captures")"));
  const int64_t with_map_scores =
      TRY(count(R"(SELECT count(DISTINCT "capture_id") FROM "map_scores")"));
  const int64_t with_scores = TRY(
      count(R"(SELECT count(DISTINCT "map_score"."capture_id") FROM "map_scores" AS "map_score" )"
            R"(JOIN (SELECT DISTINCT "mapscore_id" FROM "scores") AS "scored" )"
            R"(ON "scored"."mapscore_id" = "map_score"."id")"));
  fmt::print("captures {}, with map scores {}, with scores {}\n", captures, with_map_scores,
             with_scores);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  const bool seed = command == "seed" && argc == 6;
  if (!seed && !(command == "recorded" && argc == 3)) {
    fmt::print(stderr,
               "usage: seed_captures seed DB COUNT HOST FIRST_PORT\n"
               "       seed_captures recorded DB\n");
    return 2;
  }
  platform::Result<> done;
  if (seed) {
    auto store = models::NewSQLitePersistence(argv[2]);
    if (!store) {
      fmt::print(stderr, "seed_captures: {}\n", store.error().message());
      return 1;
    }
    const auto count = ParseNumber(argv[3]);
    const auto first_port = ParseNumber(argv[5]);
    if (!count || !first_port) {
      fmt::print(stderr, "seed_captures: COUNT and FIRST_PORT must be numbers\n");
      return 2;
    }
    done = Seed(**store, *count, argv[4], *first_port);
  } else {
    done = PrintRecorded(argv[2]);
  }
  if (!done) {
    fmt::print(stderr, "seed_captures: {}\n", done.error().message());
    return 1;
  }
  return 0;
}
