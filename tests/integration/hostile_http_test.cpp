// The HTTP layer of the real binary: HEAD on its pages, and requests written
// to abuse it: framing that could smuggle a second request, bodies that would
// hold memory, Host names that a rebinding page would send.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sqlite/connection.h"
#include "tests/integration/app_with_game_server.h"

namespace integration {
namespace {

class HostileHttpTest : public AppWithGameServerTest {
 protected:
  std::string Head(std::string_view method, std::string_view target) const {
    return std::string(method) + " " + std::string(target) +
           " HTTP/1.1\r\nHost: " + LoopbackAddress(app_.port()) + "\r\n";
  }

  std::string ValidForm(std::string_view name) const {
    return "host=" + game_->host() + "&port=" + std::to_string(game_->port()) +
           "&name=" + std::string(name);
  }

  // Creates a capture through the form; fails the test unless it redirects.
  void Create(std::string_view name) const {
    EXPECT_EQ(app_.PostForm("/new/capture", ValidForm(name)).status, 303) << name;
  }

  int64_t StoredCaptures() const {
    auto db = platform::sqlite::Connection::Open("file:" + app_.dir().database().string());
    if (!db) {
      ADD_FAILURE() << db.error().message();
      return -1;
    }
    auto count = (*db)->Prepare(R"(SELECT COUNT(*) FROM "captures")");
    if (!count || !count->Step()) {
      ADD_FAILURE() << "cannot count the captures";
      return -1;
    }
    return count->Int64(0);
  }
};

TEST_F(HostileHttpTest, ABodyFramedTwiceCannotCarryASecondRequest) {
  Create("smuggling-target");
  ASSERT_EQ(StoredCaptures(), 1);
  const std::string hidden = Head("DELETE", "/captures/1") + "\r\n";
  for (std::string_view codings : {"chunked, chunked", "gzip, chunked", "chunked, identity"}) {
    SCOPED_TRACE(codings);
    auto client = RawHttpClient::Connect("127.0.0.1", app_.port());
    ASSERT_TRUE(client) << client.error().message();
    ASSERT_TRUE(client->Send(Head("POST", "/new/capture") +
                             "Content-Type: application/x-www-form-urlencoded\r\n"
                             "Transfer-Encoding: " +
                             std::string(codings) + "\r\n\r\n" + hidden));
    auto response = client->ReadResponse();
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_GE(response->status, 400);
    EXPECT_TRUE(client->ServerClosed());
  }
  EXPECT_EQ(StoredCaptures(), 1);
}

TEST_F(HostileHttpTest, HeadOnEveryGetRouteIsTheGetResponseWithoutItsBody) {
  Create("head-requests");
  struct Case {
    std::string_view target;
    bool same_length;  // false: the page tells a time, which may tick between the two
  };
  const Case cases[] = {
      {"/health", true},
      {"/new/capture", true},
      {"/assets/style.css", true},
      {"/captures/1/scores.csv", true},
      {"/captures/1/scores.json", true},
      {"/", false},
      {"/captures/1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RawResponse get = app_.Get(c.target);
    RawResponse head = app_.Send("HEAD", c.target);
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.headers.Value("Content-Type"), get.headers.Value("Content-Type"));
    if (c.same_length) {
      EXPECT_EQ(head.headers.Value("Content-Length"), std::to_string(get.body.size()));
    } else {
      EXPECT_NE(head.headers.Value("Content-Length"), "0");
    }
  }
}

TEST_F(HostileHttpTest, BodiesAnnouncingTheWholeBudgetLeaveRoomForARealForm) {
  // Seven bodies that would take the whole 64 MiB that bodies share, sent a
  // byte at a time; then one that would trickle within the form's limit.
  constexpr size_t kShare = (64 << 20) / 7;
  std::vector<RawHttpClient> tricklers;
  for (int i = 0; i < 8; ++i) {
    auto client = RawHttpClient::Connect("127.0.0.1", app_.port());
    ASSERT_TRUE(client) << client.error().message();
    const size_t length = i < 7 ? kShare : 60 * 1024;
    ASSERT_TRUE(client->Send(Head("POST", "/new/capture") +
                             "Content-Type: application/x-www-form-urlencoded\r\n"
                             "Content-Length: " +
                             std::to_string(length) + "\r\n\r\nh"));
    tricklers.push_back(std::move(*client));
  }
  for (int i = 0; i < 7; ++i) {
    auto refused = tricklers[i].ReadResponse();
    ASSERT_TRUE(refused) << refused.error().message();
    EXPECT_EQ(refused->status, 413);
  }
  Create("real-form");
  EXPECT_EQ(StoredCaptures(), 1);
}

TEST_F(HostileHttpTest, ThousandsOfSmallRangesGetNoMoreThanTheFile) {
  RawResponse whole = app_.Get("/assets/style.css");
  ASSERT_EQ(whole.status, 200);
  std::string apart = "bytes=0-0";
  std::string adjacent = "bytes=0-0";
  for (int i = 1; i < 4000; ++i) {
    apart += "," + std::to_string(2 * i) + "-" + std::to_string(2 * i);
    adjacent += "," + std::to_string(i) + "-" + std::to_string(i);
  }
  RawResponse many = app_.Send("GET", "/assets/style.css", {{"Range", apart}});
  EXPECT_EQ(many.status, 200);
  EXPECT_EQ(many.body, whole.body);
  RawResponse joined = app_.Send("GET", "/assets/style.css", {{"Range", adjacent}});
  EXPECT_EQ(joined.status, 206);
  EXPECT_EQ(joined.headers.Value("Content-Range"),
            "bytes 0-3999/" + std::to_string(whole.body.size()));
  EXPECT_EQ(joined.body, whole.body.substr(0, 4000));
}

// Sends a GET of `target` with `host` as its Host field and reads the answer.
RawResponse GetWithHost(uint16_t port, std::string_view target, std::string_view host,
                        std::string_view fields = "") {
  auto client = RawHttpClient::Connect("127.0.0.1", port);
  EXPECT_TRUE(client) << client.error().message();
  if (!client) return {};
  EXPECT_TRUE(client->Send("GET " + std::string(target) + " HTTP/1.1\r\nHost: " +
                           std::string(host) + "\r\n" + std::string(fields) + "\r\n"));
  auto response = client->ReadResponse();
  EXPECT_TRUE(response) << response.error().message();
  return response ? *response : RawResponse{};
}

TEST(HostNamesTest, OnlyTheMachinesOwnNamesAndTheAllowedOnesAreServed) {
  Scorekeeper app;
  ASSERT_NO_FATAL_FAILURE(app.Start("", {{"ALLOWED_HOSTS", "scores.example.org, proxy.lan"}}));
  const std::string port = std::to_string(app.port());
  struct Case {
    std::string host;
    int status;
  };
  const Case cases[] = {
      {"127.0.0.1:" + port, 200},
      {"localhost:" + port, 200},
      {"[::1]:" + port, 200},
      {"scores.example.org", 200},
      {"PROXY.LAN:" + port, 200},
      {"evil.example:" + port, 421},
      {"127.0.0.1.evil.example:" + port, 421},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    for (std::string_view target : {"/", "/health", "/assets/style.css"}) {
      RawResponse response = GetWithHost(app.port(), target, c.host);
      EXPECT_EQ(response.status, c.status) << target;
      if (c.status == 421) {
        EXPECT_EQ(response.body, "421 Misdirected Request\n");
      }
    }
  }
  // A rebinding page's own Origin matches its Host, and is refused all the same.
  const std::string evil = "evil.example:" + port;
  auto client = RawHttpClient::Connect("127.0.0.1", app.port());
  ASSERT_TRUE(client) << client.error().message();
  ASSERT_TRUE(client->Send("DELETE /captures/1 HTTP/1.1\r\nHost: " + evil + "\r\nOrigin: http://" +
                           evil + "\r\n\r\n"));
  auto response = client->ReadResponse();
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->status, 421);
}

}  // namespace
}  // namespace integration
