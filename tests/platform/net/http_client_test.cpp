// The notification client against receivers of our own on loopback, plain
// and with a CA made for the test.

#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/notification_receiver.h"
#include "tests/support/temp_dir.h"

namespace platform::net {
namespace {

using namespace std::chrono_literals;
using testing_support::NotificationReceiver;

TEST(NotificationUrlTest, HttpsOrLoopbackOnlyAndTheWordsNeverRepeatTheUrl) {
  const struct {
    std::string_view url;
    bool accepted;
  } cases[] = {
      {"https://discord.com/api/webhooks/1/token", true},
      {"http://127.0.0.1:8080/hook", true},
      {"http://127.9.9.9/hook", true},
      {"http://[::1]:9/hook", true},
      {"http://LocalHost/hook", true},
      {"http://discord.com/api/webhooks/1/token", false},
      {"http://10.0.0.1/token", false},
      {"ftp://127.0.0.1/token", false},
      {"file:///etc/token", false},
      {"discord.com/token", false},
      {"https://dis cord.com/token", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const Result<> checked = CheckNotificationUrl(c.url);
    EXPECT_EQ(checked.has_value(), c.accepted) << c.url;
    if (!checked) {
      EXPECT_TRUE(checked.error().IsInvalidInput()) << c.url;
      EXPECT_EQ(checked.error().message().find("token"), std::string::npos) << c.url;
    }
  }
}

TEST(NotificationUrlTest, TheHintShowsTheHostAndTheLastFourCharacters) {
  EXPECT_EQ(UrlHint("https://discord.com/api/webhooks/123/SeCrEtToKeN"), "discord.com …oKeN");
  EXPECT_EQ(UrlHint("no url"), "… url");
  EXPECT_EQ(UrlHint("ab"), "…ab");
}

TEST(HttpClientTest, PostsTheBodyAndReadsTheAnswerWithoutFollowingIt) {
  NotificationReceiver receiver;
  receiver.Script({{.status = 429, .headers = "Retry-After: 6.2\r\n"},
                   {.status = 302, .headers = "Location: http://127.0.0.1:1/elsewhere\r\n"},
                   {.status = 204}});
  const HttpClientSettings settings;
  const auto limited = PostHttp(receiver.Url(), "application/json", R"({"a":1})", settings);
  ASSERT_TRUE(limited.has_value()) << limited.error().message();
  EXPECT_EQ(limited->status, 429);
  EXPECT_EQ(limited->retry_after, 7s);
  const auto moved = PostHttp(receiver.Url(), "application/json", "{}", settings);
  ASSERT_TRUE(moved.has_value()) << moved.error().message();
  EXPECT_EQ(moved->status, 302);
  const auto done = PostHttp(receiver.Url(), "application/json", "{}", settings);
  ASSERT_TRUE(done.has_value()) << done.error().message();
  EXPECT_EQ(done->status, 204);
  EXPECT_EQ(done->retry_after, std::nullopt);

  const auto requests = receiver.Requests();
  ASSERT_EQ(requests.size(), 3u) << "the redirect was not followed";
  EXPECT_EQ(requests[0].target, "/hook");
  EXPECT_EQ(requests[0].content_type, "application/json");
  EXPECT_EQ(requests[0].body, R"({"a":1})");
}

TEST(HttpClientTest, AReceiverThatHangsCostsTheTimeOutAndStopCutsItShort) {
  NotificationReceiver receiver;
  receiver.Script({{.hang = true}});
  const auto hung = PostHttp(receiver.Url(), "application/json", "{}",
                             {.connect_timeout = 1s, .total_timeout = 300ms});
  ASSERT_FALSE(hung.has_value());
  EXPECT_EQ(hung.error().message(), "Timeout was reached");

  std::atomic<bool> cancel = false;
  std::thread stopping([&] {
    receiver.WaitForRequests(2, 5s);
    cancel = true;
  });
  const auto stopped = PostHttp(receiver.Url(), "application/json", "{}", {}, &cancel);
  stopping.join();
  ASSERT_FALSE(stopped.has_value());
  EXPECT_TRUE(stopped.error().IsUnavailable()) << stopped.error().message();
}

TEST(HttpClientTest, HttpsIsCheckedAgainstTheTrustedCertificates) {
  testing_support::TempDir dir;
  const NotificationReceiver::Tls tls = testing_support::MakeTestCertificates(dir.path());
  NotificationReceiver receiver(tls);
  const auto untrusted = PostHttp(receiver.Url(), "application/json", "{}", {});
  ASSERT_FALSE(untrusted.has_value()) << "a certificate of no known CA is refused";

  const auto trusted = PostHttp(receiver.Url(), "application/json", "{}",
                                {.extra_ca_file = (dir.path() / "ca.pem").string()});
  ASSERT_TRUE(trusted.has_value()) << trusted.error().message();
  EXPECT_EQ(trusted->status, 204);
  EXPECT_EQ(receiver.Requests().size(), 1u);
}

TEST(HttpClientTest, AReceiverThatCannotBeReachedIsAnErrorInWords) {
  const auto refused = PostHttp("http://127.0.0.1:1/hook", "application/json", "{}", {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "Couldn't connect to server");
}

}  // namespace
}  // namespace platform::net
