// CPU time of reading game-server status replies.

#include <benchmark/benchmark.h>

#include <chrono>

#include "models/cod4server.h"
#include "tools/gameserver_standin/match.h"

namespace {

// The reply of a stand-in match with `players` players, two minutes into a map.
std::string MatchReply(int players) {
  const auto start = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const gameserver_standin::Match match(
      {.start = start, .map_duration = std::chrono::seconds(180), .players = players});
  return gameserver_standin::StatusReply(match.At(start + std::chrono::seconds(120)));
}

void ParseReply(benchmark::State& state, int players) {
  const std::string reply = MatchReply(players);
  for (auto _ : state) {
    auto status = models::parseServerData(reply);
    if (!status) state.SkipWithError(status.error().message().c_str());
    benchmark::DoNotOptimize(status);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
  state.counters["reply_bytes"] = static_cast<double>(reply.size());
}

// A full server: 64 players.
void BM_ParseServerData_64Players(benchmark::State& state) { ParseReply(state, 64); }
BENCHMARK(BM_ParseServerData_64Players);

// A typical public server: a dozen players.
void BM_ParseServerData_12Players(benchmark::State& state) { ParseReply(state, 12); }
BENCHMARK(BM_ParseServerData_12Players);

void BM_ColorCode_Hostname(benchmark::State& state) {
  const std::string hostname = "^1Red ^7Clan ^3| ^2Search & Destroy ^7| ^5EU";
  for (auto _ : state) benchmark::DoNotOptimize(models::colorCode(hostname));
}
BENCHMARK(BM_ColorCode_Hostname);

}  // namespace

BENCHMARK_MAIN();
