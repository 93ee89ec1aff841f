/*
 * Checks that new secret tokens are well-formed and distinct, and that a digest depends on nothing
 * but its secret, so that equal secrets can be matched by digest.
 */
#include "platform/secret_token.h"

#include <gtest/gtest.h>

#include <set>

namespace platform {
namespace {

// True for an empty text as well, so the callers check the size too.
bool IsLowerHex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

TEST(SecretTokenTest, TokensAre256RandomBitsInHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string token = NewSecretToken().value();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_TRUE(IsLowerHex(token)) << token;
    seen.insert(token);
  }
  // The set drops repeats, so 100 entries mean that no token came twice. Each has 64 hex digits of
  // 4 bits, which makes 256.
  EXPECT_EQ(seen.size(), 100u);
}

TEST(SecretTokenTest, DigestsAreStableAndDoNotShowTheSecret) {
  const std::string token = NewSecretToken().value();
  const std::string digest = SecretDigest(token).value();
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_TRUE(IsLowerHex(digest));
  EXPECT_NE(digest, token);
  EXPECT_EQ(SecretDigest(token).value(), digest);
  EXPECT_NE(SecretDigest(token + "x").value(), digest);
  // BLAKE2b-256 of the empty text.
  EXPECT_EQ(SecretDigest("").value(),
            "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8");
}

}  // namespace
}  // namespace platform
