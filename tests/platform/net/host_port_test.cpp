/*
 * Checks how an address text is split into host and port, which error a malformed one gives, and
 * how a host and a numeric port are joined again. Each test walks a table and streams the address
 * into most of its assertions, so that a failure names its row. The result is tested with ASSERT
 * before it is read, because host and port exist only on success and the error only on failure.
 */
#include "platform/net/host_port.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// An empty part is allowed, but the colon is not optional: ":" gives two empty texts. The port
// stays text here, so "http" passes through unconverted.
TEST(HostPortTest, SplitsAtTheLastColonAndDropsTheBracketsOfALiteral) {
  const struct {
    std::string_view address;
    std::string_view host;
    std::string_view port;
  } cases[] = {
      {"127.0.0.1:28960", "127.0.0.1", "28960"},
      {"example.org:http", "example.org", "http"},
      {":80", "", "80"},
      {"host:", "host", ""},
      {":", "", ""},
      {"[::1]:443", "::1", "443"},
      {"[fe80::1%eth0]:9", "fe80::1%eth0", "9"},
      {"[]:1", "", "1"},
  };
  for (const auto& c : cases) {
    const auto parts = SplitHostPort(c.address);
    ASSERT_TRUE(parts.has_value()) << c.address;
    EXPECT_EQ(parts->host, c.host) << c.address;
    EXPECT_EQ(parts->port, c.port) << c.address;
  }
}

// Rows with two faults fix the order of the checks. In "a]:[80" the ']' comes first in the text,
// yet the '[' is the one reported.
TEST(HostPortTest, NamesTheFirstProblemOfAMalformedAddress) {
  const struct {
    std::string_view address;
    HostPortError error;
    std::string_view text;
  } cases[] = {
      {"", HostPortError::kMissingPort, "missing port in address"},
      {"localhost", HostPortError::kMissingPort, "missing port in address"},
      {"[::1]", HostPortError::kMissingPort, "missing port in address"},
      {"[::1]x:80", HostPortError::kMissingPort, "missing port in address"},
      {"::1:80", HostPortError::kTooManyColons, "too many colons in address"},
      {"[::1]::80", HostPortError::kTooManyColons, "too many colons in address"},
      {"[::1:80", HostPortError::kMissingCloseBracket, "missing ']' in address"},
      {"a[b:80", HostPortError::kUnexpectedOpenBracket, "unexpected '[' in address"},
      {"[a[b]:80", HostPortError::kUnexpectedOpenBracket, "unexpected '[' in address"},
      {"a]:[80", HostPortError::kUnexpectedOpenBracket, "unexpected '[' in address"},
      {"a]:80", HostPortError::kUnexpectedCloseBracket, "unexpected ']' in address"},
      {"[a]:8]0", HostPortError::kUnexpectedCloseBracket, "unexpected ']' in address"},
  };
  for (const auto& c : cases) {
    const auto parts = SplitHostPort(c.address);
    ASSERT_FALSE(parts.has_value()) << c.address;
    EXPECT_EQ(parts.error(), c.error) << c.address;
    EXPECT_EQ(HostPortErrorText(parts.error()), c.text) << c.address;
  }
}

TEST(HostPortTest, JoinsWhatSplitsBack) {
  const struct {
    std::string_view host;
    uint16_t port;
    std::string_view joined;
  } cases[] = {
      {"127.0.0.1", 28960, "127.0.0.1:28960"},
      {"localhost", 0, "localhost:0"},
      {"::1", 443, "[::1]:443"},
      {"fe80::1%eth0", 9, "[fe80::1%eth0]:9"},
  };
  for (const auto& c : cases) {
    // A host with colons must gain brackets: "::1" and 443 joined bare would read "::1:443", which
    // splitting refuses for too many colons.
    const std::string joined = JoinHostPort(c.host, c.port);
    EXPECT_EQ(joined, c.joined);
    const auto parts = SplitHostPort(joined);
    ASSERT_TRUE(parts.has_value()) << joined;
    EXPECT_EQ(parts->host, c.host);
  }
}

}  // namespace
}  // namespace platform
