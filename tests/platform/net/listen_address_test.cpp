/*
 * Checks how the text of a TCP listen address becomes a numeric IP and a port, and what message a
 * bad text gives. Literals and service names are compared with exact results, while a host name
 * depends on the machine's resolver and gets a looser test.
 */
#include "platform/net/listen_address.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ListenAddressTest, AcceptsTheFormsOfATcpListener) {
  struct Case {
    std::string_view text;
    ListenAddress want;
  };
  const Case cases[] = {
      {"", {"", 80}},
      {":8080", {"", 8080}},
      {":0", {"", 0}},
      {":http", {"", 80}},
      {"127.0.0.1:8080", {"127.0.0.1", 8080}},
      {"127.0.0.1:", {"127.0.0.1", 0}},
      {"0.0.0.0:65535", {"0.0.0.0", 65535}},
      {"[::1]:443", {"::1", 443}},
      {"[::]:https", {"::", 443}},
      {"[127.0.0.1]:9", {"127.0.0.1", 9}},
  };
  for (const auto& c : cases) {
    auto got = ResolveListenAddress(c.text);
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(ListenAddressTest, ResolvesAHostNameToItsFirstAddress) {
  auto got = ResolveListenAddress("localhost:http");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  // The machine decides which address family "localhost" yields first, so either loopback address
  // passes.
  EXPECT_TRUE(got->ip == "127.0.0.1" || got->ip == "::1") << got->ip;
  EXPECT_EQ(got->port, 80);
}

// Each message is "listen tcp ", the address as given, then the reason. A port that starts like a
// number but is not one in range is "invalid", as 99999 is above 65535; a name that no service has
// is "unknown".
TEST(ListenAddressTest, MalformedAddressesNameTheAddressAndTheFault) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {"127.0.0.1", "listen tcp 127.0.0.1: missing port in address"},
      {"localhost", "listen tcp localhost: missing port in address"},
      {"1.2.3.4:99999", "listen tcp 1.2.3.4:99999: invalid port \"99999\""},
      {"1.2.3.4:-1", "listen tcp 1.2.3.4:-1: invalid port \"-1\""},
      {"1.2.3.4:80x", "listen tcp 1.2.3.4:80x: invalid port \"80x\""},
      {":no-such-service", "listen tcp :no-such-service: unknown port \"no-such-service\""},
      {"a:b:c", "listen tcp a:b:c: too many colons in address"},
      {"::1:80", "listen tcp ::1:80: too many colons in address"},
      {"[::1]", "listen tcp [::1]: missing port in address"},
      {"[::1]x:80", "listen tcp [::1]x:80: missing port in address"},
      {"[::1]::80", "listen tcp [::1]::80: too many colons in address"},
      {"[::1:80", "listen tcp [::1:80: missing ']' in address"},
      {"a]:80", "listen tcp a]:80: unexpected bracket in address"},
  };
  for (const auto& c : cases) {
    auto got = ResolveListenAddress(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().message(), c.message);
  }
}

}  // namespace
}  // namespace platform
