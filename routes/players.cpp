#include "routes/players.h"

#include "platform/form.h"
#include "platform/http/error_text.h"
#include "platform/url_escape.h"
#include "routes/capture.h"
#include "routes/players_json.h"
#include "services/leaderboard.h"
#include "views/badge/capture_badge.h"
#include "views/players/leaderboard.h"
#include "views/players/player.h"

namespace routes {
namespace {

using models::PlayerStats;

constexpr std::string_view kPlayersPrefix = "/players/";
constexpr std::string_view kJsonSuffix = ".json";

// 400 with the reason on a line after the status.
Response BadParameter(const platform::Error& error) {
  Response w;
  platform::http::WriteErrorText(w, 400);
  w.body().append(error.message() + "\n");
  return w;
}

Response Json(const std::string& body) {
  Response w;
  w.set("Content-Type", "application/json");
  w.body().append(body);
  return w;
}

// The leaderboard that `r` asks for; its parameters' error when they cannot
// be read, as a value beside the store's failure.
struct Board {
  std::optional<platform::Error> bad_parameter;
  models::LeaderboardRequest request;
  models::LeaderboardPage page;
};

Result<Board> ReadBoard(PlayerStats& stats, const Request& r) {
  Result<models::LeaderboardRequest> request =
      services::ReadLeaderboardRequest(platform::ParseForm(r), platform::TimePoint::Now());
  if (!request) return Board{.bad_parameter = request.error()};
  models::LeaderboardPage page = TRY(stats.Leaderboard(request->Query));
  return Board{.request = std::move(*request), .page = std::move(page)};
}

// The player's key and whether the JSON document is asked for, read from the
// path as the client escaped it, so that an escaped '.' in the name does not
// read as the start of ".json". Fails with kInvalidInput for a bad escape.
Result<std::pair<std::string, bool>> PlayerOfPath(const Request& r) {
  const std::string escaped = r.raw_path.empty() ? platform::EscapePath(r.path) : r.raw_path;
  std::string_view segment = std::string_view(escaped).substr(kPlayersPrefix.size());
  const bool json = segment.ends_with(kJsonSuffix);
  if (json) segment.remove_suffix(kJsonSuffix.size());
  Result<std::string> key = platform::UnescapePath(segment);
  if (!key) return platform::Fail(platform::Error::InvalidInput(key.error().message()));
  return std::pair{std::move(*key), json};
}

// What the badge of a capture shows, from its table and the scanner's last poll.
Result<views::BadgeFacts> BadgeFactsOf(services::CaptureService& cs, int64_t id) {
  const models::CaptureWithEnd capture = TRY(cs.GetCaptureWithEnd(id));
  const std::optional<services::LiveStatus> live = cs.GetLiveStatus(id);
  views::BadgeFacts facts{.CaptureName = capture.Record.Name, .Live = capture.End.Active};
  const models::MapScoreList& maps = capture.Record.MapScores;
  if (live && !live->Map.empty()) {
    facts.Map = live->Map;
  } else if (!maps.empty()) {
    facts.Map = maps.back().Map;
  }
  if (live && facts.Live) facts.Players = live->Players;
  const models::ResultTable table = maps.BuildTable();
  if (!table.Rows.empty()) {
    facts.Leader = table.Rows.front().Name;
    facts.LeaderTotal = table.Rows.front().Total;
  }
  return facts;
}

// g++ 12 takes the frame's recycled allocation, inlined in these handlers,
// for a mismatched one (GCC bug 109224, fixed in g++ 13).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
Handled HandleLeaderboard(std::shared_ptr<Server> server, std::shared_ptr<PlayerStats> stats,
                          Request& r) {
  Board board = CO_TRY(ReadBoard(*stats, r));
  if (board.bad_parameter) co_return BadParameter(*board.bad_parameter);
  Response w;
  CO_TRY(server->Render(w, r, views::Leaderboard(std::move(board.request), std::move(board.page))));
  co_return w;
}

Handled HandleLeaderboardJson(std::shared_ptr<PlayerStats> stats, Request& r) {
  Board board = CO_TRY(ReadBoard(*stats, r));
  if (board.bad_parameter) co_return BadParameter(*board.bad_parameter);
  co_return Json(CO_TRY(LeaderboardJson(board.request, board.page)));
}

Handled HandlePlayer(std::shared_ptr<Server> server, std::shared_ptr<PlayerStats> stats,
                     Request& r) {
  const auto [key, json] = CO_TRY(PlayerOfPath(r));
  models::PlayerProfile profile = CO_TRY(stats->Player(key));
  if (json) co_return Json(CO_TRY(PlayerJson(profile)));
  Response w;
  CO_TRY(server->Render(w, r, views::Player(std::move(profile))));
  co_return w;
}

Handled HandleBadge(std::shared_ptr<services::CaptureService> cs, Request& r) {
  const int64_t id = CO_TRY(ParseCaptureID(r.PathValue("captureID")));
  const views::BadgeFacts facts = CO_TRY(BadgeFactsOf(*cs, id));
  Response w;
  views::RenderContext context;
  views::ResponseSink sink(w, 1024);
  CO_TRY(views::CaptureBadge(facts).Render(context, sink));
  w.set("Content-Type", "image/svg+xml");
  w.set("Cache-Control", "public, max-age=10");
  // Opened on its own, the badge may use its own style sheet and nothing else.
  w.set("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  w.set("X-Content-Type-Options", "nosniff");
  co_return w;
}
#pragma GCC diagnostic pop

}  // namespace

std::vector<std::pair<std::string_view, HTTPHandler>> PlayerRoutes(
    std::shared_ptr<Server> server, std::shared_ptr<services::CaptureService> cs,
    std::shared_ptr<models::PlayerStats> stats) {
  return {{"/players", std::bind_front(&HandleLeaderboard, server, stats)},
          {"/players.json", std::bind_front(&HandleLeaderboardJson, stats)},
          {"/players/{name}", std::bind_front(&HandlePlayer, server, stats)},
          {"/captures/{captureID}/badge.svg", std::bind_front(&HandleBadge, cs)}};
}

}  // namespace routes
