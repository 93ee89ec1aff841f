// The players' leaderboard, pages, JSON and the capture badge of the real
// binary over HTTP, for captures whose maps and scores the test writes into
// the binary's database through the store.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/persistence.h"
#include "tests/integration/scorekeeper_process.h"

namespace integration {
namespace {

using nlohmann::json;
using platform::TimePoint;

// 2026-06-03 20:00 UTC, a Wednesday.
constexpr int64_t kJune3 = 1780516800;
constexpr int64_t kDay = 86400;

struct Map {
  int capture;  // index into the captures
  int64_t start;
  std::string name;
  std::vector<models::Score> scores;  // name, points, ping
};

class PlayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(app_.Start());
    auto store = models::NewSQLitePersistence(app_.dir().database().string());
    ASSERT_TRUE(store) << store.error().message();
    store_ = *store;
    for (const char* name : {"Friday league", "Sunday cup", "Paging night"}) {
      models::Capture capture{.Host = "127.0.0.1",
                              .Port = "1",
                              .Name = name,
                              .Active = true,
                              .Start = TimePoint::FromUnix(kJune3 - 60)};
      ASSERT_TRUE(store_->CreateCapture(capture));
      captures_.push_back(capture.ID);
    }
    std::vector<models::Score> fillers;
    for (int i = 1; i <= 60; ++i) {
      fillers.push_back({.Name = fmt::format("filler{:02}", i), .Points = i, .Ping = 30});
    }
    // Bots (ping 0) and unpinged lines (-1) count nowhere; Soap changes colours.
    const std::vector<Map> maps = {
        {0,
         kJune3,
         "mp_crash",
         {{.Name = "^1Soap", .Points = 35, .Ping = 50},
          {.Name = "Price", .Points = 20, .Ping = 40},
          {.Name = "bot", .Points = 99, .Ping = 0},
          {.Name = "Ghost", .Points = 5, .Ping = -1}}},
        {0,
         kJune3 + 1800,
         "mp_strike",
         {{.Name = "^2Soap", .Points = 31, .Ping = 50},
          {.Name = "Price", .Points = 5, .Ping = 40}}},
        {1,
         kJune3 + 7 * kDay,
         "mp_crash",
         {{.Name = "Price", .Points = 40, .Ping = 40},
          {.Name = "Roach", .Points = 1, .Ping = 30},
          {.Name = "<b>a/b.json</b>", .Points = 2, .Ping = 20}}},
        {1, kJune3 + 28 * kDay, "mp_backlot", {{.Name = "^2Soap", .Points = 100, .Ping = 50}}},
        // Today's and this week's (a run in the last seconds of a UTC day or
        // week may see the next one).
        {1, TimePoint::Now().seconds, "mp_crash", {{.Name = "Roach", .Points = 7, .Ping = 30}}},
        {2, kJune3 + 28 * kDay, "mp_vacant", fillers},
    };
    for (const Map& map : maps) {
      models::MapScore stored{.CaptureID = captures_[static_cast<size_t>(map.capture)],
                              .StartTime = TimePoint::FromUnix(map.start),
                              .Map = map.name};
      ASSERT_TRUE(store_->CreateMapScore(stored));
      map_ids_.push_back(stored.ID);
      std::vector<models::Score> scores = map.scores;
      for (models::Score& score : scores) score.MapScoreID = stored.ID;
      ASSERT_TRUE(store_->CreateOrUpdateScores(scores));
    }
  }

  json GetJson(const std::string& target) {
    RawResponse response = app_.Get(target);
    EXPECT_EQ(response.status, 200) << target << ": " << response.body;
    EXPECT_EQ(response.headers.Value("Content-Type"), "application/json") << target;
    return json::parse(response.body, nullptr, false);
  }

  // The leaderboard's players as "name total" in order.
  std::vector<std::string> Board(const std::string& query) {
    std::vector<std::string> players;
    const json board = GetJson("/players.json?" + query);
    for (const json& player : board["players"]) {
      players.push_back(player["player"].get<std::string>() + " " +
                        std::to_string(player["total"].get<int64_t>()));
    }
    return players;
  }

  Scorekeeper app_;
  std::shared_ptr<models::Persistence> store_;
  std::vector<int64_t> captures_;
  std::vector<int64_t> map_ids_;
};

TEST_F(PlayersTest, RanksEveryCountedScoreAcrossCaptures) {
  const json board = GetJson("/players.json?period=all");
  EXPECT_EQ(board["player_count"], 64);  // Soap, Price, Roach, a/b and 60 fillers
  EXPECT_EQ(board["pages"], 2);
  ASSERT_GE(board["players"].size(), 3u);
  EXPECT_EQ(board["players"][0], (json{{"rank", 1},
                                       {"player", "Soap"},
                                       {"name", "^2Soap"},
                                       {"total", 166},
                                       {"maps", 3},
                                       {"average", 166.0 / 3},
                                       {"best", 100},
                                       {"last_seen", board["players"][0]["last_seen"]}}));
  EXPECT_EQ(board["players"][1]["player"], "Price");
  EXPECT_EQ(board["players"][1]["total"], 65);
  for (const json& player : board["players"]) {
    EXPECT_NE(player["player"], "bot");
    EXPECT_NE(player["player"], "Ghost");
  }
}

TEST_F(PlayersTest, PeriodsFiltersAndSortChooseTheScores) {
  const std::string a = std::to_string(captures_[0]);
  const struct {
    std::string query;
    std::vector<std::string> want;
  } cases[] = {
      {"from=2026-06-03&to=2026-06-03", {"Soap 66", "Price 25"}},
      {"from=2026-06-01&to=2026-06-30", {"Soap 66", "Price 65", "<b>a/b.json</b> 2", "Roach 1"}},
      {"to=2026-06-09", {"Soap 66", "Price 25"}},
      {"period=day", {"Roach 7"}},
      {"period=week", {"Roach 7"}},
      {"capture=" + a + "&period=all", {"Soap 66", "Price 25"}},
      {"map=mp_crash&period=all", {"Price 60", "Soap 35", "Roach 8", "<b>a/b.json</b> 2"}},
      // By average (35/1, 60/2, 8/2, 2/1), showing the totals.
      {"map=mp_crash&period=all&sort=average",
       {"Soap 35", "Price 60", "Roach 8", "<b>a/b.json</b> 2"}},
      {"q=SOA&period=all", {"Soap 166"}},
      {"q=nobody&period=all", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got = Board(c.query);
    EXPECT_EQ(got, c.want) << c.query;
  }
}

TEST_F(PlayersTest, RefusesParametersItCannotRead) {
  for (const char* query : {"period=year", "from=2026-02-30", "to=June", "capture=x", "sort=best",
                            "page=0", "page=x"}) {
    for (const char* path : {"/players?", "/players.json?"}) {
      RawResponse response = app_.Get(std::string(path) + query);
      EXPECT_EQ(response.status, 400) << path << query;
      EXPECT_NE(response.body.find(std::string(query).substr(0, std::string(query).find('='))),
                std::string::npos)
          << response.body;
    }
  }
}

TEST_F(PlayersTest, PagesHoldFiftyAndLinkTheirNeighbours) {
  const json second = GetJson("/players.json?period=all&q=filler&page=2");
  EXPECT_EQ(second["player_count"], 60);
  ASSERT_EQ(second["players"].size(), 10u);
  EXPECT_EQ(second["players"][0]["rank"], 51);
  EXPECT_EQ(second["players"][9]["player"], "filler01");
  EXPECT_EQ(GetJson("/players.json?period=all&q=filler&page=3")["players"].size(), 0u);

  const RawResponse first = app_.Get("/players?period=all&q=filler");
  EXPECT_EQ(first.status, 200);
  EXPECT_NE(first.body.find(R"(<a rel="next" href="/players?period=all&amp;q=filler&amp;page=2">)"),
            std::string::npos);
  EXPECT_EQ(first.body.find(R"(rel="prev")"), std::string::npos);
  const RawResponse last = app_.Get("/players?period=all&q=filler&page=2");
  EXPECT_NE(last.body.find(R"(<a rel="prev" href="/players?period=all&amp;q=filler">)"),
            std::string::npos);
  EXPECT_EQ(last.body.find(R"(rel="next")"), std::string::npos);
}

TEST_F(PlayersTest, AMapLeftOutCountsNowhereUntilCountedAgain) {
  const std::string path =
      "/captures/" + std::to_string(captures_[1]) + "/maps/" + std::to_string(map_ids_[3]);
  EXPECT_EQ(app_.PostForm(path + "/exclude", "").status, 303);
  EXPECT_EQ(Board("q=soap&period=all"), (std::vector<std::string>{"Soap 66"}));
  EXPECT_EQ(GetJson("/players/Soap.json")["total"], 66);
  EXPECT_EQ(app_.PostForm(path + "/include", "").status, 303);
  EXPECT_EQ(Board("q=soap&period=all"), (std::vector<std::string>{"Soap 166"}));
}

TEST_F(PlayersTest, ADeletedCaptureCountsNowhere) {
  // Friday league held Soap's 66 and Price's 25; Ghost's unpinged line is no one's.
  EXPECT_EQ(app_.Send("DELETE", "/captures/" + std::to_string(captures_[0])).status, 303);
  EXPECT_EQ(Board("period=all&q=oa"), (std::vector<std::string>{"Soap 100", "Roach 8"}));
  EXPECT_EQ(Board("period=all&q=price"), (std::vector<std::string>{"Price 40"}));
  const json soap = GetJson("/players/Soap.json");
  EXPECT_EQ(soap["total"], 100);
  EXPECT_EQ(soap["capture_count"], 1);
  EXPECT_EQ(soap["captures"][0]["name"], "Sunday cup");
}

TEST_F(PlayersTest, PlayerPageShowsHisCapturesMapsAndNames) {
  const json soap = GetJson("/players/Soap.json");
  EXPECT_EQ(soap["name"], "^2Soap");
  EXPECT_EQ(soap["total"], 166);
  EXPECT_EQ(soap["names"], (json{"^2Soap", "^1Soap"}));
  ASSERT_EQ(soap["captures"].size(), 2u);
  EXPECT_EQ(soap["captures"][0]["name"], "Sunday cup");  // newest first
  EXPECT_EQ(soap["captures"][0]["rank"], 1);
  EXPECT_EQ(soap["captures"][0]["players"], 4);
  EXPECT_EQ(soap["captures"][1]["total"], 66);
  EXPECT_EQ(soap["map_names"].size(), 3u);
  EXPECT_EQ(soap["recent_maps"].size(), 3u);
  EXPECT_EQ(soap["recent_maps"][2]["map"], "mp_backlot");  // oldest first

  const json price = GetJson("/players/Price.json");
  EXPECT_EQ(price["captures"][0]["rank"], 2);  // Sunday cup: Soap 100, Price 40

  const RawResponse page = app_.Get("/players/Soap");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find(R"(<h1 class="player-name"><span class="name-c2">Soap</span></h1>)"),
            std::string::npos);
  EXPECT_NE(page.body.find(R"(<svg class="player-chart")"), std::string::npos);
  for (const char* missing : {"/players/Ghost", "/players/bot", "/players/nobody.json"}) {
    EXPECT_EQ(app_.Get(missing).status, 404) << missing;
  }
}

TEST_F(PlayersTest, NamesAreEscapedAndTheirLinksLeadToThem) {
  const RawResponse board = app_.Get("/players?period=all&q=json");
  const std::string link = R"(<a href="/players/%3Cb%3Ea%2Fb%2Ejson%3C%2Fb%3E">&lt;b&gt;a/b.json)";
  EXPECT_NE(board.body.find(link), std::string::npos);
  EXPECT_EQ(board.body.find("<b>a/b"), std::string::npos);
  const RawResponse page = app_.Get("/players/%3Cb%3Ea%2Fb%2Ejson%3C%2Fb%3E");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<code>&lt;b&gt;a/b.json&lt;/b&gt;</code>"), std::string::npos);
  EXPECT_EQ(GetJson("/players/%3Cb%3Ea%2Fb%2Ejson%3C%2Fb%3E.json")["total"], 2);
}

TEST_F(PlayersTest, BadgeTellsALiveAndAnEndedCapture) {
  ASSERT_TRUE(store_->EndCapture(captures_[0], TimePoint::Now()));
  const struct {
    int64_t id;
    std::string title;
    std::string state;
  } cases[] = {
      {captures_[1], "Sunday cup: live. Map mp_crash. Leader Soap (100).", ">LIVE<"},
      {captures_[0], "Friday league: ended. Map mp_strike. Leader Soap (66).", ">ENDED<"},
  };
  for (const auto& c : cases) {
    const RawResponse badge = app_.Get("/captures/" + std::to_string(c.id) + "/badge.svg");
    EXPECT_EQ(badge.status, 200);
    EXPECT_EQ(badge.headers.Value("Content-Type"), "image/svg+xml");
    EXPECT_EQ(badge.headers.Value("Cache-Control"), "public, max-age=10");
    EXPECT_TRUE(badge.body.starts_with(R"(<svg xmlns="http://www.w3.org/2000/svg")")) << badge.body;
    EXPECT_TRUE(badge.body.ends_with("</svg>\n") || badge.body.ends_with("</svg>")) << badge.body;
    EXPECT_NE(badge.body.find("<title id=\"badge-title\">" + c.title + "</title>"),
              std::string::npos)
        << badge.body;
    EXPECT_NE(badge.body.find(c.state), std::string::npos);
    for (const char* foreign : {"<script", "href", "@import", "url("}) {
      EXPECT_EQ(badge.body.find(foreign), std::string::npos) << foreign;
    }
  }
  EXPECT_EQ(app_.Get("/captures/999/badge.svg").status, 404);
}

}  // namespace
}  // namespace integration
