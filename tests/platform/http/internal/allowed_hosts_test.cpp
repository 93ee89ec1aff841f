#include "platform/http/internal/allowed_hosts.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

namespace ip = boost::asio::ip;

TEST(AllowedHostsTest, AllowsTheMachinesOwnNamesAndTheOperatorsOnly) {
  const AllowedHosts allowed =
      AllowedHosts::FromSetting(" scores.example.org ,,Proxy.Lan,203.0.113.9");
  const ip::address lan = ip::make_address("192.168.1.20");
  struct Case {
    std::string_view host;
    ip::address local;
    bool allowed;
  };
  const Case cases[] = {
      {"localhost", lan, true},
      {"LOCALHOST:8080", lan, true},
      {"localhost.", lan, true},
      {"127.0.0.1:8080", lan, true},
      {"127.8.9.10", lan, true},
      {"[::1]:8080", lan, true},
      {"[::1]", lan, true},
      {"192.168.1.20:8080", lan, true},  // the address the client reached
      {"192.168.1.20", ip::make_address("::ffff:192.168.1.20"), true},
      {"192.168.1.21", lan, false},
      {"scores.example.org", lan, true},
      {"Scores.Example.Org.:443", lan, true},
      {"proxy.lan", lan, true},
      {"203.0.113.9:80", lan, true},
      {"evil.example:8080", lan, false},
      {"localhost.evil.example", lan, false},
      {"example.org", lan, false},
      {"", lan, false},
      {"[::1", lan, false},
      {"a:b:c", lan, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(allowed.Allows(c.host, c.local), c.allowed) << c.host << " on " << c.local;
  }
  EXPECT_FALSE(AllowedHosts::FromSetting("").Allows("scores.example.org", lan));
}

}  // namespace
}  // namespace platform::http
