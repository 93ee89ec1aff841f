#include "platform/dotenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

struct ParseCase {
  const char* rule;
  std::string_view content;
  EnvVars expected;
};

TEST(ParseDotEnvTest, AppliesTheStatementRules) {
  const ParseCase cases[] = {
      {"empty text", "", {}},
      {"only blank lines and comments", "  \n\n# comment\n\t # indented = comment\n# last", {}},
      {"CRLF line ends", "A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
      {"export prefix", "export A=1\nexport\t\tB=2", {{"A", "1"}, {"B", "2"}}},
      {"export without blank is part of the name",
       "exportA=1\nexport=2",
       {{"exportA", "1"}, {"export", "2"}}},
      {"name characters and colon separator",
       "  a.B_9 : x\nLISTEN_ADDR=127.0.0.1:8080",
       {{"a.B_9", "x"}, {"LISTEN_ADDR", "127.0.0.1:8080"}}},
      {"blanks inside the name are kept, trailing ones cut", "A B \t= 1", {{"A B", "1"}}},
      {"unquoted value trimmed", "A= \t spaced  value \t\n", {{"A", "spaced  value"}}},
      {"empty values", "A=\nB=\t\nC=", {{"A", ""}, {"B", ""}, {"C", ""}}},
      {"comment after white space",
       "A=value # comment\nB=a\t#c\nC=value#not\nD=a # b # c\nE=#x",
       {{"A", "value"}, {"B", "a"}, {"C", "value#not"}, {"D", "a # b"}, {"E", "#x"}}},
      {"blanks after the separator go before the comment rule", "A= # x", {{"A", "# x"}}},
      {"single quotes are literal",
       R"(A='x $B \n "q" # no comment')",
       {{"A", R"(x $B \n "q" # no comment)"}}},
      {"single quote after a backslash does not close", R"(A='it\'s')", {{"A", R"(it\'s)"}}},
      {"double quote escapes", R"(A="a\nb\rc\td\\e\"f\$g")", {{"A", "a\nb\rctd\\e\"f$g"}}},
      {"quoted values span lines",
       "A=\"line 1\nline 2\"\nB='x\ny'",
       {{"A", "line 1\nline 2"}, {"B", "x\ny"}}},
      {"text after the closing quote",
       "A=\"x\" # comment\nB='y' C=z",
       {{"A", "x"}, {"B", "y"}, {"C", "z"}}},
      {"references to earlier statements",
       "A=1\nB=$A-${A}-$C-x$A_2\nC=3\nD=\"$A ${C}\"",
       {{"A", "1"}, {"B", "1-1--x"}, {"C", "3"}, {"D", "1 3"}}},
      {"the process environment is not consulted", "P=$PATH.$HOME", {{"P", "."}}},
      {"what is not a reference stays",
       "A=1\nB=$ $a ${} ${A $",
       {{"A", "1"}, {"B", "$ $a ${} ${A $"}}},
      {"escaped dollar",
       "A=1\nB=\\$A\nC=\"\\$A \\${A}\"",
       {{"A", "1"}, {"B", "$A"}, {"C", "$A ${A}"}}},
      {"no references in single quotes", "A=1\nB='$A'", {{"A", "1"}, {"B", "$A"}}},
      {"later value wins, earlier references keep theirs",
       "A=1\nB=$A\nA=2\nC=$A",
       {{"A", "2"}, {"B", "1"}, {"C", "2"}}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.rule);
    const auto parsed = ParseDotEnv(c.content);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    EXPECT_EQ(*parsed, c.expected);
  }
}

TEST(ParseDotEnvTest, ReportsTheFirstMalformedStatement) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"OK=1\nA-B=1\n", R"(unexpected character "-" in variable name near "A-B=1\n")"},
      {"A\nB=1", R"(unexpected character "\n" in variable name near "A\nB=1")"},
      {"export FOO BAR\n", R"(unexpected character "\n" in variable name near "FOO BAR\n")"},
      {"CAF\xc3\x89=1",
       "unexpected character \"\xc3\x89\" in variable name near \"CAF\xc3\x89=1\""},
      {"A\xff=1", R"(unexpected character "\xff" in variable name near "A\xff=1")"},
      {"A=\"x\"junk\n", R"(unexpected character "\n" in variable name near "junk\n")"},
      {"export \t ", "zero length string"},
      {"A=1\nB", R"(unexpected end of file in variable name near "B")"},
      {" = value", R"(empty variable name near "= value")"},
      {"A=\"abc\nB=2", R"(unterminated quoted value "abc)"},
      {"A='abc\\'", R"(unterminated quoted value 'abc\')"},
  };
  for (const auto& [content, message] : cases) {
    const auto parsed = ParseDotEnv(content);
    ASSERT_FALSE(parsed.has_value()) << content;
    EXPECT_EQ(parsed.error().message(), message);
  }
}

TEST(ParseDotEnvTest, LimitsWhatReferencesBringInAltogether) {
  // Each value repeats the one before four times: 14 short lines would ask
  // for gigabytes.
  std::string chain = "A0=xxxxxxxxxxxxxxxx\n";
  for (int i = 1; i <= 14; ++i) {
    const std::string ref = "${A" + std::to_string(i - 1) + "}";
    chain += "A" + std::to_string(i) + "=" + ref + ref + ref + ref + "\n";
  }
  const auto bomb = ParseDotEnv(chain);
  ASSERT_FALSE(bomb.has_value());
  EXPECT_EQ(bomb.error().message(), "references expand past 1048576 bytes in all, at $A7");

  // Literal values are not limited; references may bring in the limit and no more.
  const std::string big(kMaxDotEnvReferenceBytes, 'x');
  const auto at_limit = ParseDotEnv("BIG=" + big + big + "\nSIZE='" + big + "'\nCOPY=\"$SIZE\"");
  ASSERT_TRUE(at_limit.has_value()) << at_limit.error().message();
  EXPECT_EQ(at_limit->back(), std::make_pair(std::string("COPY"), big));
  const auto past_limit = ParseDotEnv("SIZE=" + big + "\nCOPY=$SIZE\nONE=1\nMORE=${ONE}");
  ASSERT_FALSE(past_limit.has_value());
  EXPECT_EQ(past_limit.error().message(), "references expand past 1048576 bytes in all, at $ONE");
}

// The message of a failed load, or a note that it succeeded.
std::string ErrorOf(const Result<>& result) {
  return result ? "(loaded without error)" : result.error().message();
}

class LoadDotEnvTest : public testing::Test {
 protected:
  void TearDown() override {
    for (const char* name : kNames) unsetenv(name);
  }

  std::string WriteEnvFile(std::string_view content) {
    const std::string path = dir_ + "/.env";
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static constexpr const char* kNames[] = {"SCOREKEEPER_TEST_NEW", "SCOREKEEPER_TEST_SET",
                                           "SCOREKEEPER_TEST_EMPTY"};
  testing_support::TempDir temp_;
  const std::string dir_ = temp_.path().string();
};

TEST_F(LoadDotEnvTest, SetsOnlyNamesTheEnvironmentDoesNotHave) {
  setenv("SCOREKEEPER_TEST_SET", "from environment", 1);
  setenv("SCOREKEEPER_TEST_EMPTY", "", 1);
  const std::string path = WriteEnvFile(
      "SCOREKEEPER_TEST_NEW=from file\nSCOREKEEPER_TEST_SET=from file\n"
      "SCOREKEEPER_TEST_EMPTY=from file\n");

  ASSERT_TRUE(LoadDotEnv(path).has_value());
  EXPECT_STREQ(getenv("SCOREKEEPER_TEST_NEW"), "from file");
  EXPECT_STREQ(getenv("SCOREKEEPER_TEST_SET"), "from environment");
  EXPECT_STREQ(getenv("SCOREKEEPER_TEST_EMPTY"), "");
}

TEST_F(LoadDotEnvTest, FailsWithoutSettingAnythingForABadFile) {
  const std::string missing = dir_ + "/.env";
  EXPECT_EQ(ErrorOf(LoadDotEnv(missing)), "open " + missing + ": no such file or directory");
  EXPECT_EQ(ErrorOf(LoadDotEnv(dir_)), "read " + dir_ + ": is a directory");

  const std::string path = WriteEnvFile("SCOREKEEPER_TEST_NEW=1\nA-B=2\n");
  EXPECT_EQ(ErrorOf(LoadDotEnv(path)),
            R"(unexpected character "-" in variable name near "A-B=2\n")");
  EXPECT_EQ(getenv("SCOREKEEPER_TEST_NEW"), nullptr);

  // The environment cannot hold a NUL byte; the value is refused, not cut.
  using std::string_literals::operator""s;
  WriteEnvFile("SCOREKEEPER_TEST_NEW=1\nSCOREKEEPER_TEST_SET=a\0b\n"s);
  EXPECT_EQ(ErrorOf(LoadDotEnv(path)), "setenv SCOREKEEPER_TEST_SET: invalid argument");
  EXPECT_EQ(getenv("SCOREKEEPER_TEST_NEW"), nullptr);
}

}  // namespace
}  // namespace platform
