// Notifications through the real binary: targets added on the operator's
// page, events of real polls delivered to receivers of our own on loopback
// (plain HTTP and HTTPS with a CA made for the test), a kill in the middle of
// a delivery, and what visitors can and cannot reach.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/url_escape.h"
#include "tests/integration/scorekeeper_process.h"
#include "tests/support/notification_receiver.h"
#include "tests/support/stand_in.h"
#include "tools/gameserver_standin/scenario.h"
#include "tools/gameserver_standin/standin.h"

namespace integration {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::NotificationReceiver;

// The first scan comes ten seconds after start-up; a map change takes a few.
constexpr auto kPollWait = 60s;
constexpr auto kSendWait = 20s;

std::string TargetForm(std::string_view kind, std::string_view url, std::string_view events) {
  return "kind=" + std::string(kind) + "&url=" + platform::EscapeQueryComponent(url) + "&" +
         std::string(events);
}

// The JSON bodies a receiver got, in order.
std::vector<json> Bodies(const NotificationReceiver& receiver) {
  std::vector<json> bodies;
  for (const auto& request : receiver.Requests()) bodies.push_back(json::parse(request.body));
  return bodies;
}

class NotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tls_ = testing_support::MakeTestCertificates(certificates_.path());
    secure_ = std::make_unique<NotificationReceiver>(tls_);
    dot_env_ = "NOTIFICATION_CA_FILE=" + (certificates_.path() / "ca.pem").string() +
               "\nPUBLIC_URL=https://scores.example.org\n";
  }

  void AddTarget(std::string_view kind, std::string_view url, std::string_view events,
                 const HeaderList& headers = {}) {
    RawResponse added = app_.PostForm("/notifications", TargetForm(kind, url, events), headers);
    ASSERT_EQ(added.status, 303) << added.body;
  }

  void CreateCapture(const gameserver_standin::StandIn& game) {
    ASSERT_EQ(app_.PostForm("/new/capture", "host=127.0.0.1&port=" + std::to_string(game.port()) +
                                                "&name=friday+cup")
                  .status,
              303);
  }

  testing_support::TempDir certificates_;
  NotificationReceiver::Tls tls_;
  std::unique_ptr<NotificationReceiver> secure_;
  std::string dot_env_;
  Scorekeeper app_;
};

TEST_F(NotificationsTest, AMapsEndAndACapturesEndReachEveryFormat) {
  NotificationReceiver discord, slack, webhook;
  ASSERT_NO_FATAL_FAILURE(app_.Start(dot_env_));
  const std::string both = "map_end=on&capture_end=on";
  ASSERT_NO_FATAL_FAILURE(AddTarget("discord", discord.Url("/api/webhooks/1/SeCrEt"), both));
  ASSERT_NO_FATAL_FAILURE(AddTarget("slack", slack.Url(), both));
  ASSERT_NO_FATAL_FAILURE(AddTarget("webhook", webhook.Url(), both));
  ASSERT_NO_FATAL_FAILURE(AddTarget("webhook", secure_->Url(), both));
  auto game = testing_support::StartStandIn({.scenario = gameserver_standin::Scenario::kRounds});
  ASSERT_NE(game, nullptr);
  ASSERT_NO_FATAL_FAILURE(CreateCapture(*game));

  for (const NotificationReceiver* receiver : {&discord, &slack, &webhook, secure_.get()}) {
    ASSERT_TRUE(receiver->WaitForRequests(1, kPollWait)) << receiver->Url();
  }
  ASSERT_EQ(app_.PostForm("/captures/1/end", "").status, 303);
  for (const NotificationReceiver* receiver : {&discord, &slack, &webhook, secure_.get()}) {
    ASSERT_TRUE(receiver->WaitForRequests(2, kSendWait)) << receiver->Url();
  }

  const std::vector<json> discord_bodies = Bodies(discord);
  EXPECT_EQ(discord_bodies[0]["allowed_mentions"], (json{{"parse", json::array()}}));
  EXPECT_EQ(discord_bodies[0]["embeds"][0]["title"], "mp\\_crash (sd) ended on friday cup");
  EXPECT_EQ(discord_bodies[0]["embeds"][0]["url"], "https://scores.example.org/captures/1");
  EXPECT_TRUE(discord_bodies[1]["embeds"][0]["title"].get<std::string>().starts_with(
      "friday cup ended after 2 maps"));
  EXPECT_TRUE(
      Bodies(slack)[0]["text"].get<std::string>().starts_with("*mp\u200b_crash (sd) ended"));
  for (const NotificationReceiver* receiver : {&webhook, secure_.get()}) {
    const std::vector<json> bodies = Bodies(*receiver);
    EXPECT_EQ(bodies[0]["event"], "map_end");
    EXPECT_EQ(bodies[0]["map"]["map"], "mp_crash");
    EXPECT_FALSE(bodies[0]["players"].empty());
    EXPECT_EQ(bodies[1]["event"], "capture_end");
    EXPECT_EQ(bodies[1]["maps"], 2);
    EXPECT_EQ(receiver->Requests().size(), 2u) << "each event once";
  }
  EXPECT_EQ(app_.process().Stderr().find("SeCrEt"), std::string::npos) << "the URL was logged";
}

TEST_F(NotificationsTest, AKillWhileASendWaitsDeliversItOnceAfterTheRestart) {
  NotificationReceiver receiver;
  receiver.Script({{.hang = true}});
  ASSERT_NO_FATAL_FAILURE(app_.Start(dot_env_));
  ASSERT_NO_FATAL_FAILURE(AddTarget("webhook", receiver.Url(), "capture_end=on"));
  auto game = testing_support::StartStandIn();
  ASSERT_NE(game, nullptr);
  ASSERT_NO_FATAL_FAILURE(CreateCapture(*game));
  ASSERT_EQ(app_.PostForm("/captures/1/end", "").status, 303);
  ASSERT_TRUE(receiver.WaitForRequests(1, kSendWait));

  app_.process().Kill();
  receiver.Script({{.status = 204}});
  ASSERT_NO_FATAL_FAILURE(app_.Start(dot_env_));
  ASSERT_TRUE(receiver.WaitForRequests(2, kSendWait));
  std::this_thread::sleep_for(3s);  // room for a send too many, which must not come
  const std::vector<json> bodies = Bodies(receiver);
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[1]["event"], "capture_end");
  EXPECT_EQ(bodies[1]["at"], bodies[0]["at"]) << "the same event, sent again";
  EXPECT_NE(app_.Get("/notifications").body.find("waiting: 0"), std::string::npos);
}

TEST_F(NotificationsTest, TheFormKeepsItsValuesAndThePageNeverShowsTheUrl) {
  ASSERT_NO_FATAL_FAILURE(app_.Start(dot_env_));
  RawResponse refused =
      app_.PostForm("/notifications",
                    TargetForm("webhook", "http://10.1.2.3/hook/Tok3n", "map_end=on&captures=x"));
  EXPECT_EQ(refused.status, 200);
  EXPECT_NE(refused.body.find("must start with https://"), std::string::npos);
  EXPECT_NE(refused.body.find("Capture ids are whole numbers"), std::string::npos);
  EXPECT_NE(refused.body.find("value=\"http://10.1.2.3/hook/Tok3n\""), std::string::npos)
      << "the values stay in the form until they are saved";
  EXPECT_NE(refused.body.find("name=\"map_end\" value=\"on\" checked"), std::string::npos);

  ASSERT_NO_FATAL_FAILURE(AddTarget("webhook", secure_->Url("/hook/Tok3n"), "server_up=on"));
  const std::string page = app_.Get("/notifications").body;
  EXPECT_EQ(page.find("Tok3n"), std::string::npos);
  EXPECT_NE(page.find("127.0.0.1 …ok3n"), std::string::npos) << page;

  RawResponse tested = app_.PostForm("/notifications/1/test", "");
  EXPECT_NE(tested.body.find("The target answered 204."), std::string::npos) << tested.body;
  ASSERT_TRUE(secure_->WaitForRequests(1, kSendWait));
  EXPECT_EQ(Bodies(*secure_)[0]["event"], "test");
  EXPECT_EQ(app_.PostForm("/notifications/9/test", "").status, 404);

  RawResponse foreign =
      app_.PostForm("/notifications/1/delete", "", {{"Origin", "http://attacker.example"}});
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(app_.PostForm("/notifications/1/delete", "").status, 303);
  EXPECT_EQ(app_.Get("/notifications").body.find("127.0.0.1 …"), std::string::npos);
}

TEST_F(NotificationsTest, AVisitorReachesNoRouteAndNoUrl) {
  TempDir dir;
  dir.WriteFile("password", "open sesame\n");
  ChildProcess hashing(
      {.program = "/bin/sh",
       .args = {"-c", std::string(SCOREKEEPER_BINARY) + " hash-password < password"},
       .working_dir = dir.path()});
  ASSERT_EQ(hashing.WaitForExit(kStartLimit), 0) << hashing.Stderr();
  ASSERT_NO_FATAL_FAILURE(app_.Start(dot_env_ + hashing.Stdout()));

  const RawResponse signed_in = app_.PostForm("/sign-in", "password=open+sesame");
  ASSERT_EQ(signed_in.status, 303);
  const std::string_view set_cookie = signed_in.headers.Value("Set-Cookie");
  const HeaderList as_operator = {{"Cookie", set_cookie.substr(0, set_cookie.find(';'))}};
  ASSERT_NO_FATAL_FAILURE(
      AddTarget("webhook", secure_->Url("/hook/Tok3n"), "capture_end=on", as_operator));
  EXPECT_NE(app_.Send("GET", "/notifications", as_operator).body.find("…ok3n"), std::string::npos);

  const struct {
    std::string_view method, target;
    int status;
  } routes[] = {
      {"GET", "/notifications", 303},  // to the sign-in form
      {"POST", "/notifications", 401},
      {"POST", "/notifications/1/test", 401},
      {"POST", "/notifications/1/delete", 401},
  };
  for (const auto& route : routes) {
    EXPECT_EQ(app_.Send(route.method, route.target).status, route.status)
        << route.method << " " << route.target;
  }
  EXPECT_EQ(
      app_.PostForm("/notifications", TargetForm("webhook", "https://x.example/", "map_end=on"))
          .status,
      401);
  EXPECT_EQ(secure_->Requests().size(), 0u) << "no test was sent";
  for (std::string_view page : {"/", "/notifications"}) {
    EXPECT_EQ(app_.Get(page).body.find("ok3n"), std::string::npos) << page;
  }
  EXPECT_NE(app_.Send("GET", "/notifications", as_operator).body.find("…ok3n"), std::string::npos)
      << "the target is still there";
}

}  // namespace
}  // namespace integration
