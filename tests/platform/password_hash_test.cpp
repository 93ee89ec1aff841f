/*
 * Checks that a password hash verifies its own password and no near miss, and that texts which are
 * not complete argon2id hashes are rejected both by the format check and by verification.
 */
#include "platform/password_hash.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(PasswordHashTest, AHashVerifiesItsPasswordOnly) {
  auto hash = HashPassword("correct horse");
  ASSERT_TRUE(hash.has_value()) << hash.error().message();
  // The prefix fixes the cost: 65536 KiB of memory, 2 passes and 1 lane. Changing a cost parameter
  // means changing this text too.
  EXPECT_TRUE(hash->starts_with("$argon2id$v=19$m=65536,t=2,p=1$")) << *hash;
  EXPECT_TRUE(IsArgon2idHash(*hash));
  EXPECT_TRUE(VerifyPassword(*hash, "correct horse"));
  for (std::string_view wrong : {"correct hors", "correct horse ", "", "Correct horse"}) {
    EXPECT_FALSE(VerifyPassword(*hash, wrong)) << wrong;
  }
  // A fresh salt each time.
  EXPECT_NE(HashPassword("correct horse").value(), *hash);
}

TEST(PasswordHashTest, OnlyWellFormedArgon2idHashesCount) {
  const std::string good = HashPassword("pw").value();
  // "$argon2id$" is ten characters long, so substr(10) swaps only the variant name. The NUL is
  // added as a counted string, since a literal would end before it.
  const std::string not_hashes[] = {
      "",
      "secret",
      // Cut before its tag: a tag cut short can still be a well-formed, shorter one.
      good.substr(0, good.rfind('$')),
      "$argon2i$" + good.substr(10),
      "$2y$10$abcdefghijklmnopqrstuuABCDEFGHIJKLMNOPQRSTUVWXYZ01234",
      good + std::string(1, '\0'),
      "$argon2id$v=19$m=65536,t=2,p=1$$",
  };
  for (const std::string& text : not_hashes) {
    EXPECT_FALSE(IsArgon2idHash(text)) << text;
    EXPECT_FALSE(VerifyPassword(text, "pw")) << text;
  }
}

TEST(PasswordHashTest, AnEmptyPasswordIsRefused) {
  auto hash = HashPassword("");
  ASSERT_FALSE(hash.has_value());
  EXPECT_EQ(hash.error().message(), "the password is empty");
}

}  // namespace
}  // namespace platform
