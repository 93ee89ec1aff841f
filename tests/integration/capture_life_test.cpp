// Ending, resuming, the map limit and the live status of captures, through
// the real binary and stand-in game servers on loopback.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/sqlite/connection.h"
#include "tests/integration/app_with_game_server.h"
#include "tools/gameserver_standin/standin.h"

namespace integration {
namespace {

using namespace std::chrono_literals;
using gameserver_standin::Behaviour;
using nlohmann::json;
using ::testing::ContainsRegex;
using testing_support::StartStandIn;

// The scanner's first scan comes ten seconds after start-up, then one every
// ten seconds; a test that waits for scans waits at most this long.
constexpr auto kScanWait = 45s;

const HeaderList kFromScript = {{"HX-Request", "true"}};

class CaptureLifeTest : public AppWithGameServerTest {
 protected:
  // Creates a capture of `game` (the test's stand-in when none) named
  // `name`; returns its page path.
  std::string Create(const std::string& name, const std::string& end_after_maps = "",
                     const gameserver_standin::StandIn* game = nullptr) {
    if (game == nullptr) game = game_.get();
    std::string form = "host=127.0.0.1&port=" + std::to_string(game->port()) + "&name=" + name;
    if (!end_after_maps.empty()) form += "&end_after_maps=" + end_after_maps;
    EXPECT_EQ(app_.PostForm("/new/capture", form).status, 303);
    return "/captures/" + std::to_string(++created_);
  }

  json Status(const std::string& page) {
    RawResponse response = app_.Get(page + "/status.json");
    EXPECT_EQ(response.status, 200) << page;
    EXPECT_EQ(response.headers.Value("Content-Type"), "application/json");
    return json::parse(response.body, nullptr, false);
  }

  // Asks for the status until `done` holds for it or the scans took too long.
  json StatusOnceItHolds(const std::string& page, const std::function<bool(const json&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kScanWait;
    json status = Status(page);
    while (!done(status) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(250ms);
      status = Status(page);
    }
    return status;
  }

  int64_t Count(const std::string& sql) const {
    auto db = platform::sqlite::Connection::Open("file:" + app_.dir().database().string());
    if (!db) return -1;
    auto statement = (*db)->Prepare(sql);
    if (!statement || !statement->Step().value_or(false)) return -1;
    return statement->Int64(0);
  }

  int created_ = 0;
};

TEST_F(CaptureLifeTest, EndAndResumeRedirectToThePageWhichStaysWithItsExports) {
  const std::string page = Create("Tonight's scrim");
  EXPECT_EQ(Status(page)["state"], "waiting") << "no scan yet";
  EXPECT_EQ(app_.Get("/").body.find("Ended captures"), std::string::npos);

  RawResponse ended = app_.Send("POST", page + "/end", kFromScript);
  EXPECT_EQ(ended.status, 303);
  EXPECT_EQ(ended.headers.Get("Hx-Redirect"), std::optional<std::string_view>(page));
  EXPECT_EQ(ended.headers.Get("Location"), std::nullopt);
  EXPECT_EQ(Count(R"(SELECT "active" FROM "captures")"), 0);

  RawResponse shown = app_.Get(page);
  EXPECT_EQ(shown.status, 200);
  EXPECT_NE(shown.body.find("<strong>Ended</strong> <time datetime=\""), std::string::npos);
  // Browsers and validators read at most three digits of the second's fraction.
  EXPECT_THAT(shown.body,
              ContainsRegex(R"(<time datetime="[-0-9]+ [:0-9]+(\.[0-9]{1,3})?\+00:00">)"));
  EXPECT_NE(shown.body.find("a few seconds ago</time>"), std::string::npos);
  for (const char* export_name : {"/scores.csv", "/scores.json"}) {
    EXPECT_EQ(app_.Get(page + export_name).status, 200) << export_name;
  }
  const json status = Status(page);
  EXPECT_EQ(status["state"], "ended");
  EXPECT_TRUE(status["since"].is_string() && status["since"].get<std::string>().ends_with("Z"))
      << status;
  EXPECT_TRUE(status["reason"].is_null());

  // The home page lists it below the active ones, with its map count.
  const std::string home = app_.Get("/").body;
  const size_t section = home.find("Ended captures");
  ASSERT_NE(section, std::string::npos);
  EXPECT_NE(home.find("href=\"" + page + "\">Tonight&#39;s scrim</a>", section), std::string::npos);
  EXPECT_NE(home.find("ended a few seconds ago", section), std::string::npos);
  EXPECT_NE(home.find("0 maps", section), std::string::npos);

  RawResponse resumed = app_.Send("POST", page + "/resume");
  EXPECT_EQ(resumed.status, 303);
  EXPECT_EQ(resumed.headers.Get("Location"), std::optional<std::string_view>(page));
  EXPECT_EQ(Count(R"(SELECT "active" FROM "captures")"), 1);
  EXPECT_EQ(Status(page)["state"], "waiting");
  EXPECT_EQ(app_.Get(page).body.find("<strong>Ended</strong>"), std::string::npos);
  EXPECT_EQ(app_.Get("/").body.find("Ended captures"), std::string::npos);
}

TEST_F(CaptureLifeTest, MissingOrMalformedCapturesAnswerNotFoundAndOtherSitesAreRefused) {
  const std::string page = Create("Kept running");
  const size_t mark = app_.StderrMark();
  for (const char* target : {"/captures/99/end", "/captures/abc/resume", "/captures/0/end",
                             "/captures/9223372036854775808/resume"}) {
    EXPECT_EQ(app_.Send("POST", target, kFromScript).status, 404) << target;
  }
  EXPECT_EQ(app_.Get("/captures/99/status.json").status, 404);
  EXPECT_EQ(app_.HandlerErrorsSince(mark).size(), 5u);

  const HeaderList other_site = {{"Origin", "http://evil.example"}};
  RawResponse refused = app_.Send("POST", page + "/end", other_site);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(Count(R"(SELECT "active" FROM "captures")"), 1);
}

TEST_F(CaptureLifeTest, AMapLimitEndsTheCaptureWhenTheNextMapStartsWithoutRecordingIt) {
  // Maps of eight seconds: each ten-second scan finds a new one.
  gameserver_standin::StandInOptions options;
  options.match.map_duration = 8s;
  auto game = StartStandIn(options);
  ASSERT_NE(game, nullptr);
  const std::string page = Create("One map only", "1", game.get());

  const json live =
      StatusOnceItHolds(page, [](const json& status) { return status["state"] != "waiting"; });
  ASSERT_EQ(live["state"], "live") << live;
  EXPECT_TRUE(live["last_answer"].is_string());
  EXPECT_EQ(live["since"], live["last_answer"]);
  EXPECT_TRUE(live["map"].is_string() && live["map"].get<std::string>().starts_with("mp_"));
  EXPECT_EQ(live["gametype"], "war");
  EXPECT_EQ(live["players"], 6);
  EXPECT_TRUE(live["max_players"].is_number());
  EXPECT_EQ(live["hostname"], "^1Stand-in ^7CoD4 ^2Server");
  EXPECT_TRUE(live["error"].is_null());

  const json ended =
      StatusOnceItHolds(page, [](const json& status) { return status["state"] == "ended"; });
  EXPECT_EQ(ended["state"], "ended") << ended;
  EXPECT_EQ(Count(R"(SELECT count(*) FROM "map_scores")"), 1);
  EXPECT_EQ(Count(R"(SELECT count(*) FROM "capture_ends" WHERE "ended_at" IS NOT NULL)"), 1);
  const int requests = game->requests();
  std::this_thread::sleep_for(11s);  // a further scan leaves it alone
  EXPECT_EQ(game->requests(), requests);
}

TEST_F(CaptureLifeTest, TheOpenPageRefreshesFromLiveJsonWhichAnswers304WhileUnchanged) {
  const std::string page = Create("Live document");
  StatusOnceItHolds(page, [](const json& status) { return status["state"] == "live"; });

  // Polls change the scores every ten seconds: two asks in a row see one
  // version, or the second is asked again.
  RawResponse first;
  RawResponse again;
  for (int tries = 0; tries < 3; ++tries) {
    first = app_.Get(page + "/live.json");
    ASSERT_EQ(first.status, 200);
    const std::string tag(first.headers.Value("ETag"));
    again = app_.Send("GET", page + "/live.json", {{"If-None-Match", tag}});
    if (again.status == 304) break;
  }
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(again.body, "");
  EXPECT_EQ(again.headers.Value("ETag"), first.headers.Value("ETag"));
  // The answer time comes apart from the document, on the 304 too.
  EXPECT_THAT(std::string(again.headers.Value("Last-Answer")),
              ContainsRegex("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z$"));

  const json document = json::parse(first.body, nullptr, false);
  EXPECT_EQ(document["active"], true);
  EXPECT_EQ(document["status"]["state"], "live");
  EXPECT_TRUE(document["status"]["since"].is_null());
  EXPECT_FALSE(document["status"].contains("last_answer"));
  ASSERT_FALSE(document["maps"].empty());
  EXPECT_TRUE(document["maps"][0]["id"].is_number());
  ASSERT_FALSE(document["players"].empty());
  EXPECT_EQ(document["players"][0]["scores"].size(), document["maps"].size());

  // The page and scores.json answer the same way.
  for (const std::string& path : {page, page + "/scores.json"}) {
    SCOPED_TRACE(path);
    RawResponse shown;
    RawResponse unchanged;
    for (int tries = 0; tries < 3; ++tries) {
      shown = app_.Get(path);
      unchanged =
          app_.Send("GET", path, {{"If-None-Match", std::string(shown.headers.Value("ETag"))}});
      if (unchanged.status == 304) break;
    }
    EXPECT_EQ(unchanged.status, 304);
    EXPECT_EQ(unchanged.body, "");
    EXPECT_EQ(app_.Send("GET", path, {{"If-None-Match", "\"another\""}}).status, 200);
  }
  EXPECT_EQ(app_.Get("/captures/99/live.json").status, 404);
}

// "End after 1" on Search and Destroy rounds of mp_crash, then mp_strike
// (the scenario's last step, which repeats): mp_crash counts only when the
// capture began within its first minute.
class MapLimitCountingTest : public CaptureLifeTest,
                             public ::testing::WithParamInterface<std::chrono::seconds> {};

TEST_P(MapLimitCountingTest, TheRunningMapCountsOnlyWithinItsFirstMinute) {
  const std::chrono::seconds running_for = GetParam();
  gameserver_standin::StandInOptions options{.scenario = gameserver_standin::Scenario::kRounds};
  options.match.start =
      std::chrono::floor<std::chrono::seconds>(gameserver_standin::Clock::now() - running_for);
  auto game = StartStandIn(options);
  ASSERT_NE(game, nullptr);
  const std::string page = Create("Rounds then strike", "1", game.get());
  const bool first_counts = running_for < 60s;

  // mp_strike comes at the fifth request (the probe and four scans); the
  // sixth finds it recorded, unless the capture ended at it.
  const json status = StatusOnceItHolds(page, [&](const json& status) {
    return game->requests() >= 6 || (game->requests() >= 5 && status["state"] == "ended");
  });
  EXPECT_EQ(status["state"], first_counts ? "ended" : "live") << status;
  EXPECT_EQ(Count(R"(SELECT count(*) FROM "map_scores")"), first_counts ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(RunningFor, MapLimitCountingTest, ::testing::Values(5s, 600s),
                         [](const auto& info) { return std::to_string(info.param.count()) + "s"; });

TEST_F(CaptureLifeTest, AServerThatStopsAnsweringIsNotAnsweringSinceItsFirstFailure) {
  const std::string page = Create("Server goes away");
  game_->SetBehaviour(Behaviour::kSilent);

  const json status =
      StatusOnceItHolds(page, [](const json& status) { return status["state"] != "waiting"; });
  EXPECT_EQ(status["state"], "not_answering") << status;
  EXPECT_TRUE(status["since"].is_string());
  EXPECT_TRUE(status["last_answer"].is_null()) << "the scanner never heard it";
  EXPECT_EQ(status["reason"], "no answer within 1 second");
  EXPECT_EQ(status["error"], "no data received from server: i/o timeout");
  EXPECT_NE(
      app_.process().Stderr().find(
          R"(ERROR failed to update captures err="no data received from server: i/o timeout" capture=1)"),
      std::string::npos);
}

}  // namespace
}  // namespace integration
