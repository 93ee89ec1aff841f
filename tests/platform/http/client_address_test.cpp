#include "platform/http/client_address.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::http {
namespace {

TEST(ParseIpAddressTest, GivesTheCanonicalFormOfAddressesOnly) {
  EXPECT_EQ(ParseIpAddress("127.0.0.1").value(), "127.0.0.1");
  EXPECT_EQ(ParseIpAddress("0:0:0:0:0:0:0:1").value(), "::1");
  EXPECT_EQ(ParseIpAddress("::ffff:192.0.2.7").value(), "192.0.2.7");
  for (std::string_view bad : {"", "localhost", "127.0.0.1:80", "1.2.3", " 1.2.3.4"}) {
    auto parsed = ParseIpAddress(bad);
    ASSERT_FALSE(parsed.has_value()) << bad;
    EXPECT_TRUE(parsed.error().IsInvalidInput());
    EXPECT_EQ(parsed.error().message(), "not an IP address: " + std::string(bad));
  }
}

TEST(ClientAddressTest, TrustsTheForwardedAddressOnlyFromTheProxy) {
  struct Case {
    const char* name;
    const char* peer;
    const char* trusted_proxy;
    std::vector<const char*> forwarded_for;
    const char* expected;
  };
  const Case cases[] = {
      {"no proxy trusted", "127.0.0.1", "", {"192.0.2.7"}, "127.0.0.1"},
      {"another peer than the proxy", "192.0.2.9", "127.0.0.1", {"192.0.2.7"}, "192.0.2.9"},
      {"the proxy's client", "127.0.0.1", "127.0.0.1", {"192.0.2.7"}, "192.0.2.7"},
      {"the last hop, not what the client wrote before it",
       "127.0.0.1",
       "127.0.0.1",
       {"10.0.0.1, 203.0.113.5", "1.1.1.1,  192.0.2.7 "},
       "192.0.2.7"},
      {"an IPv6 client", "127.0.0.1", "127.0.0.1", {"2001:DB8::1"}, "2001:db8::1"},
      {"no header: the proxy itself", "127.0.0.1", "127.0.0.1", {}, "127.0.0.1"},
      {"a malformed last hop: the proxy itself",
       "127.0.0.1",
       "127.0.0.1",
       {"192.0.2.7, unknown"},
       "127.0.0.1"},
  };
  for (const Case& c : cases) {
    Request request;
    request.remote_address = c.peer;
    for (const char* value : c.forwarded_for) request.insert("X-Forwarded-For", value);
    EXPECT_EQ(ClientAddress(request, c.trusted_proxy), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace platform::http
