/*
 * Checks that a value written by DotEnvLine is read back unchanged by ParseDotEnv, and that values
 * it can't write are refused as invalid input.
 */
#include "platform/dotenv_line.h"

#include <gtest/gtest.h>

#include "platform/dotenv.h"

namespace platform {
namespace {

TEST(DotEnvLineTest, ReadsBackAsTheSameValue) {
  for (std::string_view value :
       {"$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaA", "a\\$B ${C} \"q\" # x\nline", ""}) {
    auto line = DotEnvLine("NAME", value);
    ASSERT_TRUE(line.has_value()) << value;
    // The neighbouring entries show that the value, even one with a line break or a #, ends where
    // it should and swallows nothing after it.
    auto parsed = ParseDotEnv("EARLIER=e\n" + *line + "LATER=l\n");
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(*parsed, (EnvVars{{"EARLIER", "e"}, {"NAME", std::string(value)}, {"LATER", "l"}}))
        << value;
  }
}

TEST(DotEnvLineTest, RefusesWhatSingleQuotesCannotCarry) {
  for (std::string_view value :
       {std::string_view("it's"), std::string_view("a\r\nb"), std::string_view("a\0b", 3)}) {
    auto line = DotEnvLine("NAME", value);
    ASSERT_FALSE(line.has_value());
    EXPECT_TRUE(line.error().IsInvalidInput());
  }
}

}  // namespace
}  // namespace platform
