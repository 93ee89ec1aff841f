// The messages of each format, read from a real store, with names chosen to
// break them: mentions, Markdown, code fences, long names and full servers.

#include "services/notification_format.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/sqlite_persistence.h"
#include "tests/platform/sqlite/scratch_database.h"

namespace services {
namespace {

using models::NotificationEventKind;
using models::NotificationFormat;
using nlohmann::json;
using platform::TimePoint;

TimePoint At(int64_t seconds) { return TimePoint::FromUnix(1'717'451'685 + seconds); }

// Characters (code points), as Discord counts its limits.
size_t Characters(std::string_view text) {
  return std::count_if(text.begin(), text.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

class NotificationFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = models::NewSQLitePersistence(scratch_.Path()).value();
    models::Capture capture{.Host = "127.0.0.1",
                            .Port = "28960",
                            .Name = "^1Friday **cup**",
                            .Active = true,
                            .Start = At(0)};
    ASSERT_TRUE(store_->CreateCapture(capture).has_value());
    capture_ = capture.ID;
  }

  // A map score with these players (name, points, ping).
  int64_t Map(std::string map, std::vector<models::Score> players, TimePoint start) {
    models::MapScore score{
        .CaptureID = capture_, .StartTime = start, .Map = map, .GameType = "war"};
    EXPECT_TRUE(store_->CreateMapScore(score).has_value());
    for (models::Score& player : players) player.MapScoreID = score.ID;
    if (!players.empty()) {
      EXPECT_TRUE(store_->CreateOrUpdateScores(players).has_value());
    }
    return score.ID;
  }

  NotificationReport Report(models::NotificationEvent event) {
    event.CaptureID = capture_;
    auto report = ReadNotificationReport(*store_, event, "https://scores.example.org/");
    EXPECT_TRUE(report.has_value()) << report.error().message();
    return report.value_or(NotificationReport{});
  }

  static json Parsed(NotificationFormat format, const NotificationReport& report) {
    const ComposedMessage message = FormatNotification(format, report, At(999));
    EXPECT_EQ(message.content_type, "application/json");
    return json::parse(message.body);
  }

  platform::sqlite::testing::ScratchDatabase scratch_;
  std::shared_ptr<models::Persistence> store_;
  int64_t capture_ = 0;
};

TEST_F(NotificationFormatTest, TheMapsTableLeavesOutBotsAndColourCodes) {
  const int64_t map = Map("mp_crash",
                          {{.Name = "^2alice", .Points = 5, .Ping = 40},
                           {.Name = "bot1", .Points = 50, .Ping = 0},
                           {.Name = "bob", .Points = 9, .Ping = 80}},
                          At(10));
  const json document =
      Parsed(NotificationFormat::kWebhook,
             Report({.Kind = NotificationEventKind::kMapEnd, .MapScoreID = map, .At = At(600)}));
  EXPECT_EQ(document["event"], "map_end");
  EXPECT_EQ(document["sent_at"], "2024-06-03T22:11:24Z");
  EXPECT_EQ(document["capture"],
            (json{{"id", capture_},
                  {"name", "Friday **cup**"},
                  {"url", "https://scores.example.org/captures/" + std::to_string(capture_)}}));
  EXPECT_EQ(document["map"], (json{{"id", map},
                                   {"map", "mp_crash"},
                                   {"gametype", "war"},
                                   {"start", "2024-06-03T21:54:55Z"},
                                   {"end", "2024-06-03T22:04:45Z"}}));
  EXPECT_EQ(document["players"],
            (json::array({{{"name", "bob"}, {"score", 9}}, {{"name", "alice"}, {"score", 5}}})));
  EXPECT_TRUE(document["winner"].is_null());
}

TEST_F(NotificationFormatTest, ACapturesEndHasItsTotalsAndItsWinner) {
  Map("mp_crash",
      {{.Name = "alice", .Points = 5, .Ping = 40}, {.Name = "bob", .Points = 1, .Ping = 9}},
      At(10));
  Map("mp_strike", {{.Name = "bob", .Points = 2, .Ping = 9}}, At(700));
  const NotificationReport report =
      Report({.Kind = NotificationEventKind::kCaptureEnd, .At = At(900)});
  const json webhook = Parsed(NotificationFormat::kWebhook, report);
  EXPECT_EQ(webhook["maps"], 2);
  EXPECT_EQ(webhook["winner"], "alice");
  EXPECT_EQ(webhook["players"],
            (json::array({{{"name", "alice"}, {"total", 5}}, {{"name", "bob"}, {"total", 3}}})));
  const json discord = Parsed(NotificationFormat::kDiscord, report);
  EXPECT_EQ(discord["embeds"][0]["title"], "Friday \\*\\*cup\\*\\* ended after 2 maps: alice wins");
  EXPECT_EQ(discord["embeds"][0]["url"],
            "https://scores.example.org/captures/" + std::to_string(capture_));
}

TEST_F(NotificationFormatTest, HostileNamesStayInsideDiscordsAndSlacksLimits) {
  std::vector<models::Score> players = {
      {.Name = "@everyone", .Points = 1000, .Ping = 5},
      {.Name = "```@here``` **x**", .Points = 999, .Ping = 5},
      {.Name = "<!channel> & <@123>", .Points = 998, .Ping = 5},
  };
  for (int i = 0; i < 61; ++i) {
    players.push_back(
        {.Name = std::string(1000, 'a' + i % 26) + std::to_string(i), .Points = i, .Ping = 5});
  }
  const int64_t map = Map("mp_`crash`_", players, At(10));
  const NotificationReport report =
      Report({.Kind = NotificationEventKind::kMapEnd, .MapScoreID = map, .At = At(600)});
  ASSERT_EQ(report.Players.size(), 64u);

  const json discord = Parsed(NotificationFormat::kDiscord, report);
  EXPECT_EQ(discord["allowed_mentions"], (json{{"parse", json::array()}}));
  const json& embed = discord["embeds"][0];
  const std::string title = embed["title"], description = embed["description"];
  EXPECT_LE(Characters(title), 256u);
  EXPECT_LE(Characters(description), 4096u);
  EXPECT_LE(Characters(title) + Characters(description), 6000u);
  EXPECT_EQ(title, "mp\\_\\`crash\\`\\_ (war) ended on Friday \\*\\*cup\\*\\*");
  EXPECT_TRUE(description.starts_with("```\n 1. @everyone")) << description;
  EXPECT_TRUE(description.ends_with("and 44 more\n```")) << description;
  EXPECT_EQ(description.find("```", 3), description.size() - 3) << "a name ended the code block";

  const json slack = Parsed(NotificationFormat::kSlack, report);
  const std::string text = slack["text"];
  EXPECT_EQ(text.find("<!channel>"), std::string::npos);
  EXPECT_NE(text.find("&lt;!channel&gt; &amp; &lt;@123&gt;"), std::string::npos);
  EXPECT_NE(text.find("and 44 more"), std::string::npos);
  EXPECT_TRUE(text.starts_with("*mp\u200b_\u200b`crash\u200b`\u200b_ (war)")) << text;
  EXPECT_TRUE(
      text.ends_with("<https://scores.example.org/captures/" + std::to_string(capture_) + ">"));

  const json webhook = Parsed(NotificationFormat::kWebhook, report);
  EXPECT_EQ(webhook["players"].size(), 64u) << "the document lists every player in full";
  EXPECT_EQ(webhook["players"][3]["name"].get<std::string>().size(), 1002u);
}

TEST_F(NotificationFormatTest, ServerEventsSayWhy) {
  const NotificationReport down = Report({.Kind = NotificationEventKind::kServerDown,
                                          .Reason = "no answer within 1 second",
                                          .At = At(5)});
  EXPECT_EQ(Parsed(NotificationFormat::kDiscord, down)["embeds"][0]["title"],
            "The server of Friday \\*\\*cup\\*\\* is down: no answer within 1 second");
  EXPECT_EQ(Parsed(NotificationFormat::kWebhook, down)["reason"], "no answer within 1 second");
  const NotificationReport up = Report({.Kind = NotificationEventKind::kServerUp, .At = At(6)});
  EXPECT_EQ(Parsed(NotificationFormat::kSlack, up)["text"].get<std::string>().substr(0, 22),
            "*The server of Friday ");
}

TEST_F(NotificationFormatTest, WhatIsGoneIsNotFound) {
  auto report = ReadNotificationReport(
      *store_, {.Kind = NotificationEventKind::kMapEnd, .CaptureID = capture_, .MapScoreID = 999},
      "");
  ASSERT_FALSE(report.has_value());
  EXPECT_TRUE(report.error().IsNotFound());
  report = ReadNotificationReport(*store_,
                                  {.Kind = NotificationEventKind::kServerUp, .CaptureID = 999}, "");
  ASSERT_FALSE(report.has_value());
  EXPECT_TRUE(report.error().IsNotFound());
}

}  // namespace
}  // namespace services
