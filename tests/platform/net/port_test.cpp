#include "platform/net/port.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>

namespace platform {
namespace {

using namespace std::string_literals;

TEST(PortTest, ReadsNumbersAndServiceNames) {
  const struct {
    std::string text;
    uint16_t port;
  } cases[] = {
      {"", 0}, {"0", 0}, {"28960", 28960}, {"65535", 65535}, {"00080", 80}, {"https", 443},
  };
  for (const auto& c : cases) {
    const auto port = ParsePort(c.text, SOCK_STREAM);
    ASSERT_TRUE(port.has_value()) << c.text << ": " << port.error().message();
    EXPECT_EQ(*port, c.port) << c.text;
  }
}

// A text that starts like a number must be one; a NUL byte would hide the
// rest of the text from the system, so it is refused and shown escaped.
TEST(PortTest, RefusesWhatNamesNoPort) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"65536", R"(invalid port "65536")"},
      {"99999999999999999999", R"(invalid port "99999999999999999999")"},
      {"-1", R"(invalid port "-1")"},
      {"+80", R"(invalid port "+80")"},
      {"80x", R"(invalid port "80x")"},
      {"http\0x"s, R"(invalid port "http\x00x")"},
      {"no-such-service", R"(unknown port "no-such-service")"},
  };
  for (const auto& c : cases) {
    const auto port = ParsePort(c.text, SOCK_DGRAM);
    ASSERT_FALSE(port.has_value()) << c.text;
    EXPECT_EQ(port.error().message(), c.error);
  }
}

TEST(PortTest, PortNumbersAreDigitsOnly) {
  for (const std::string_view text : {"", " 1", "1 ", "+1", "-0", "0x10", "65536", "http"}) {
    EXPECT_FALSE(ParsePortNumber(text).has_value()) << text;
  }
  EXPECT_EQ(ParsePortNumber("065535"), 65535);
}

}  // namespace
}  // namespace platform
