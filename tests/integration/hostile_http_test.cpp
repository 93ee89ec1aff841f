// The HTTP layer of the real binary: HEAD on its pages, and requests written
// to abuse it: framing that could smuggle a second request or hold memory,
// bodies that would fill the memory bodies share, a stop under a queue of
// slow requests, Host names that a rebinding page would send.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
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
  // Without compression, and gzip-compressed (the asset, the pages, the exports).
  const HeaderList encodings[] = {{}, {{"Accept-Encoding", "gzip"}}};
  for (const HeaderList& encoding : encodings) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.target) + (encoding.empty() ? "" : " gzip"));
      RawResponse get = app_.Send("GET", c.target, encoding);
      RawResponse head = app_.Send("HEAD", c.target, encoding);
      EXPECT_EQ(get.status, 200);
      EXPECT_EQ(head.status, 200);
      EXPECT_EQ(head.body, "");
      EXPECT_EQ(head.headers.Value("Content-Type"), get.headers.Value("Content-Type"));
      EXPECT_EQ(head.headers.Value("Content-Encoding"), get.headers.Value("Content-Encoding"));
      if (c.same_length) {
        EXPECT_EQ(head.headers.Value("Content-Length"), std::to_string(get.body.size()));
      } else {
        EXPECT_NE(head.headers.Value("Content-Length"), "0");
      }
    }
  }
  EXPECT_EQ(app_.Send("GET", "/assets/style.css", encodings[1]).headers.Value("Content-Encoding"),
            "gzip");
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

// Sends `bytes` on a connection of its own to 127.0.0.1:`port`, from the
// address `from` when given, and reads the answer. The sending goes on
// beside the reading, for a server that answers before it has read all.
RawResponse SendAndRead(uint16_t port, const std::string& bytes, std::string_view from = "") {
  auto client = RawHttpClient::Connect("127.0.0.1", port, from);
  EXPECT_TRUE(client) << client.error().message();
  if (!client) return {};
  std::thread sending([&] { (void)client->Send(bytes); });
  auto response = client->ReadResponse();
  sending.join();
  EXPECT_TRUE(response) << response.error().message();
  return response ? *response : RawResponse{};
}

// The value of the sample `name` (with its labels) on the metrics page at
// `metrics_port`; -1 when the page does not show it.
double Metric(uint16_t metrics_port, std::string_view name) {
  auto page = Exchange(metrics_port, "GET", "/metrics", {}, "");
  if (!page) return -1;
  const std::string prefix = "\n" + std::string(name) + " ";
  const size_t at = page->body.find(prefix);
  return at == std::string::npos ? -1 : std::stod(page->body.substr(at + prefix.size()));
}

// The program with its metrics listener, both on free loopback ports.
class HttpLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    metrics_port_ = FreeLoopbackPort();
    ASSERT_NO_FATAL_FAILURE(app_.Start("", {{"METRICS_ADDR", LoopbackAddress(metrics_port_)}}));
  }

  std::string Head(std::string_view method, std::string_view target, uint16_t port) const {
    return std::string(method) + " " + std::string(target) +
           " HTTP/1.1\r\nHost: " + LoopbackAddress(port) + "\r\n";
  }

  // The "HTTP limit reached" lines logged so far for `limit`.
  std::vector<std::string> LimitLines(std::string_view limit) const {
    return LinesContaining(app_.process().Stderr(),
                           " ERROR HTTP limit reached limit=" + std::string(limit) + " ");
  }

  Scorekeeper app_;
  uint16_t metrics_port_ = 0;
};

TEST_F(HttpLimitsTest, ChunkFramingWithoutEndIsRefusedOnEveryRouteAndListenerThenCounted) {
  const std::string flood(4 << 20, 'a');
  struct Case {
    std::string name;
    uint16_t port;
    std::string head;
    std::string framing;
  };
  const Case cases[] = {
      {"extension, form route", app_.port(), Head("POST", "/new/capture", app_.port()),
       "1;" + flood},
      {"extension, /health", app_.port(), Head("GET", "/health", app_.port()), "1;" + flood},
      {"leading zeros, page", app_.port(), Head("GET", "/", app_.port()),
       std::string(flood.size(), '0')},
      {"trailer, metrics listener", metrics_port_, Head("GET", "/metrics", metrics_port_),
       "0\r\nX-Trailer: " + flood},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawResponse response =
        SendAndRead(c.port, c.head + "Transfer-Encoding: chunked\r\n\r\n" + c.framing);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.headers.Value("Connection"), "close");
  }
  EXPECT_EQ(Metric(metrics_port_, R"(scorekeeper_http_limit_hits_total{limit="chunk_framing"})"),
            4);
  EXPECT_EQ(Metric(metrics_port_, "scorekeeper_http_body_bytes_held"), 0);
  // One line for the four, within the minute.
  EXPECT_EQ(LimitLines("chunk_framing").size(), 1u) << app_.process().Stderr();
  EXPECT_EQ(app_.Get("/health").status, 200);
}

TEST_F(HttpLimitsTest, OneNetworkHalfSendingFormsLeavesRoomForAFormFromAnother) {
  // More connections than the 16 MiB share of one /24 has room for, each
  // announcing a whole form and sending half of it.
  constexpr int kConnections = 300;
  constexpr size_t kForm = 64 * 1024;
  std::vector<RawHttpClient> holding;
  for (int i = 0; i < kConnections; ++i) {
    auto client =
        RawHttpClient::Connect("127.0.0.1", app_.port(), "127.1.0." + std::to_string(1 + i % 250));
    ASSERT_TRUE(client) << client.error().message();
    ASSERT_TRUE(client->Send(Head("POST", "/new/capture", app_.port()) +
                             "Content-Type: application/x-www-form-urlencoded\r\n"
                             "Content-Length: " +
                             std::to_string(kForm) + "\r\n\r\n" + std::string(kForm / 2, 'h')));
    holding.push_back(std::move(*client));
  }
  // A form from 127.0.0.1, another network, creates its capture.
  auto game = testing_support::StartStandIn();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(app_.PostForm("/new/capture", "host=127.0.0.1&port=" + std::to_string(game->port()) +
                                              "&name=from+elsewhere")
                .status,
            303);
  EXPECT_GE(
      Metric(metrics_port_, R"(scorekeeper_http_limit_hits_total{limit="network_body_share"})"),
      kConnections - 256);
  EXPECT_LE(Metric(metrics_port_, "scorekeeper_http_body_bytes_held"), 16 << 20);
  EXPECT_EQ(LimitLines("network_body_share").size(), 1u) << app_.process().Stderr();
}

TEST(StopUnderLoadTest, ProbesInFlightAtTheStopAreAllAnswered) {
  // Each creation probes a game server that never answers for a second,
  // awaiting it on an I/O thread: however many, they probe at once.
  auto silent = testing_support::StartStandIn({.silent = 1});
  ASSERT_NE(silent, nullptr);
  Scorekeeper app;
  ASSERT_NO_FATAL_FAILURE(app.Start());
  constexpr int kRequests = 200;
  const std::string body =
      "host=127.0.0.1&port=" + std::to_string(silent->port()) + "&name=probed+at+the+stop";
  std::vector<RawHttpClient> clients;
  for (int i = 0; i < kRequests; ++i) {
    auto client = RawHttpClient::Connect("127.0.0.1", app.port());
    ASSERT_TRUE(client) << client.error().message();
    ASSERT_TRUE(client->Send("POST /new/capture HTTP/1.1\r\nHost: " + LoopbackAddress(app.port()) +
                             "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                             "Content-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body));
    clients.push_back(std::move(*client));
  }
  // Every request in and probing.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  app.process().SendSignal(SIGTERM);
  // Each gets the form again with the probe's failure, within the grace.
  for (auto& client : clients) {
    auto response = client.ReadResponse();
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->status, 200);
    EXPECT_THAT(response->body, testing::HasSubstr("probed at the stop"));
  }
  EXPECT_EQ(app.process().WaitForExit(std::chrono::seconds(20)), 0) << app.process().Stderr();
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

TEST(HostNamesTest, BehindAProxyThatSendsItsOwnHostAnOriginOnTheAllowedNamesIsThisSite) {
  Scorekeeper app;
  ASSERT_NO_FATAL_FAILURE(app.Start("", {{"ALLOWED_HOSTS", "scores.example.org"}}));
  const HeaderList form{{"Content-Type", "application/x-www-form-urlencoded"}};
  auto post_from = [&](std::string origin) {
    HeaderList headers = form;
    headers.emplace_back("Origin", origin);
    return app.Send("POST", "/new/capture", headers, "name=x").status;
  };
  // The handler's answer (the form again, naming what is missing), not 403.
  EXPECT_EQ(post_from("https://scores.example.org"), 200);
  EXPECT_EQ(post_from("https://evil.example"), 403);
}

TEST(HostNamesTest, TheMetricsListenerChecksHostAndReadsNoBody) {
  const uint16_t metrics_port = FreeLoopbackPort();
  Scorekeeper app;
  ASSERT_NO_FATAL_FAILURE(app.Start("", {{"METRICS_ADDR", LoopbackAddress(metrics_port)}}));
  EXPECT_EQ(GetWithHost(metrics_port, "/metrics", LoopbackAddress(metrics_port)).status, 200);
  EXPECT_EQ(GetWithHost(metrics_port, "/metrics", "evil.example").status, 421);
  const std::string post = "POST /metrics HTTP/1.1\r\nHost: " + LoopbackAddress(metrics_port) +
                           "\r\nContent-Length: " + std::to_string(9 << 20) + "\r\n\r\n";
  RawResponse refused = SendAndRead(metrics_port, post + std::string(9 << 20, 'b'));
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.headers.Value("Connection"), "close");
}

}  // namespace
}  // namespace integration
