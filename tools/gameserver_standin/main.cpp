// gameserver-standin: answers Call of Duty 4 status requests over UDP and
// plays a small match, so that scorekeeper can be tried without a game server.

#include <fmt/format.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/help_flag.h"
#include "platform/net/port.h"
#include "tools/gameserver_standin/standin.h"

namespace {

constexpr std::string_view kUsage = R"(Usage: gameserver-standin [options]

Answers Call of Duty 4 status requests ("getstatus") over UDP like a game
server hosting a match: a few players whose scores grow and whose pings vary,
and a new map every few minutes. Prints "listening on HOST:PORT" for each
server once ready, one line per request on standard error, and runs until
Ctrl-C or SIGTERM.

Options:
  --host ADDRESS     numeric IPv4 or IPv6 address to listen on (default 127.0.0.1)
  --port PORT        UDP port, 0 for any free one (default 28960)
  --servers N        answer on N consecutive ports from PORT, each server
                     with a match of its own (default 1)
  --silent K         the last K of the servers never answer (default 0)
  --map-seconds N    how long each map is played (default 180)
  --players N        how many players are connected, 0 to 64 (default 6)
  --player-name NAME the next player's name, in place of a built-in one;
                     may hold colour codes ("^1Red^7Guy"); repeatable
  --request-log FILE append "UNIX-SECONDS PORT" for each request to FILE, the
                     time to the microsecond, instead of the lines on
                     standard error
  --help             show this text
)";

std::optional<int> ParseNumber(std::string_view text, int min, int max) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

// Reads the command line into `options`; an error text on a bad option.
std::optional<std::string> ParseArguments(int argc, char** argv,
                                          gameserver_standin::StandInOptions& options,
                                          std::string& request_log) {
  options.port = 28960;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) return fmt::format("unknown option or missing value: {}", option);
    const std::string_view value = argv[++i];
    const auto bad_number = [&](int min, int max) {
      return fmt::format("{} needs a number from {} to {}, not \"{}\"", option, min, max, value);
    };
    if (option == "--host") {
      options.host = value;
    } else if (option == "--port") {
      const auto port = platform::ParsePortNumber(value);
      if (!port) return bad_number(0, 65535);
      options.port = *port;
    } else if (option == "--servers") {
      const auto servers = ParseNumber(value, 1, 65535);
      if (!servers) return bad_number(1, 65535);
      options.servers = *servers;
    } else if (option == "--silent") {
      const auto silent = ParseNumber(value, 0, 65535);
      if (!silent) return bad_number(0, 65535);
      options.silent = *silent;
    } else if (option == "--request-log") {
      request_log = value;
    } else if (option == "--map-seconds") {
      const auto seconds = ParseNumber(value, 1, 86400);
      if (!seconds) return bad_number(1, 86400);
      options.match.map_duration = std::chrono::seconds(*seconds);
    } else if (option == "--players") {
      const auto players = ParseNumber(value, 0, 64);
      if (!players) return bad_number(0, 64);
      options.match.players = *players;
    } else if (option == "--player-name") {
      options.match.names.emplace_back(value);
    } else {
      return fmt::format("unknown option: {}", option);
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::AsksForHelp(argc, argv)) {
    fmt::print("{}", kUsage);
    return 0;
  }
  gameserver_standin::StandInOptions options;
  std::string request_log;
  if (const auto problem = ParseArguments(argc, argv, options, request_log)) {
    fmt::print(stderr, "gameserver-standin: {}\n(see --help)\n", *problem);
    return 2;
  }
  if (options.silent > options.servers) {
    fmt::print(stderr, "gameserver-standin: --silent is more than --servers\n(see --help)\n");
    return 2;
  }
  // Written on the stand-in's one thread only.
  std::FILE* log = request_log.empty() ? nullptr : std::fopen(request_log.c_str(), "a");
  if (!request_log.empty() && log == nullptr) {
    fmt::print(stderr, "gameserver-standin: cannot open {}\n", request_log);
    return 1;
  }
  if (log != nullptr) {
    options.on_request = [log](std::string_view, uint16_t port, std::string_view) {
      const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
      fmt::print(log, "{}.{:06} {}\n", micros / 1'000'000, micros % 1'000'000, port);
    };
  } else {
    options.on_request = [](std::string_view peer, uint16_t port, std::string_view map) {
      fmt::print(stderr, "status request from {} to port {}, playing {}\n", peer, port, map);
    };
  }

  // The signals are taken by sigwait below; blocked before the stand-in's
  // thread starts, so that no other thread receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto stand_in = gameserver_standin::StandIn::Start(std::move(options));
  if (!stand_in) {
    fmt::print(stderr, "gameserver-standin: {}\n", stand_in.error().message());
    return 1;
  }
  for (int i = 0; i < (*stand_in)->servers(); ++i) {
    fmt::print("listening on {}\n", (*stand_in)->address(i));
  }
  std::fflush(stdout);

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  stand_in->reset();  // the last request is logged before the file is flushed
  if (log != nullptr) std::fclose(log);
  return 0;
}
