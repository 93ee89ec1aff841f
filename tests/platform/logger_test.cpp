#include "platform/logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace platform::log {
namespace {

const std::regex kStamp("^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ");

// Collects the logger's lines while a test runs.
class LoggerTest : public testing::Test {
 protected:
  void SetUp() override {
    SetSinkForTesting([this](std::string_view line) { lines_.emplace_back(line); });
  }
  void TearDown() override { SetSinkForTesting({}); }

  // The only line logged so far, without its date and time; checks both.
  std::string OnlyLineWithoutStamp() {
    EXPECT_EQ(lines_.size(), 1u);
    if (lines_.empty()) return "";
    std::smatch stamp;
    EXPECT_TRUE(std::regex_search(lines_.back(), stamp, kStamp)) << lines_.back();
    return stamp.suffix();
  }

  std::vector<std::string> lines_;
};

TEST_F(LoggerTest, WritesLevelMessageAndAttributesQuotingOnlyWhereNeeded) {
  struct Case {
    const char* name;
    void (*log)();
    std::string_view expected;
  };
  const Case cases[] = {
      {"no attributes", [] { Info("scan finished"); }, "INFO scan finished\n"},
      {"bare and quoted values",
       [] {
         Info("HTTP server started",
              {{"listenAddr", "127.0.0.1:8080"}, {"name", "two words"}, {"empty", ""}});
       },
       "INFO HTTP server started listenAddr=127.0.0.1:8080 name=\"two words\" empty=\"\"\n"},
      {"escapes inside quotes",
       [] {
         Error("HTTP handler error", {{"err", "bad \"x\"\n"}, {"path", "/a=b"}});
       },
       "ERROR HTTP handler error err=\"bad \\\"x\\\"\\n\" path=\"/a=b\"\n"},
      {"error value as its message",
       [] {
         Error("scan failed", {{"err", platform::Error::Other("insufficient data received")}});
       },
       "ERROR scan failed err=\"insufficient data received\"\n"},
      {"non-ASCII text stays bare, invalid UTF-8 does not",
       [] {
         Info("m", {{"name", "caf\xc3\xa9"}, {"raw", "\xff"}});
       },
       "INFO m name=caf\xc3\xa9 raw=\"\\xff\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.clear();
    c.log();
    EXPECT_EQ(OnlyLineWithoutStamp(), c.expected);
  }
}

// The date and time of a logged line, read back as if it were UTC.
std::optional<std::time_t> StampOf(const std::string& line) {
  std::tm fields{};
  if (std::sscanf(line.c_str(), "%d/%d/%d %d:%d:%d", &fields.tm_year, &fields.tm_mon,
                  &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec) != 6) {
    return std::nullopt;
  }
  fields.tm_year -= 1900;
  fields.tm_mon -= 1;
  return timegm(&fields);
}

TEST_F(LoggerTest, StampsTheLocalTimeOfTheZoneInTZ) {
  const char* previous = std::getenv("TZ");
  const std::optional<std::string> saved =
      previous ? std::optional<std::string>(previous) : std::nullopt;

  // The zone is read when TZ is set, as the process does once at start.
  setenv("TZ", "UTC0", 1);
  tzset();
  Info("in UTC");
  setenv("TZ", "<+0530>-5:30", 1);
  tzset();
  Info("in India");

  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();

  ASSERT_EQ(lines_.size(), 2u);
  const auto utc = StampOf(lines_[0]), india = StampOf(lines_[1]);
  ASSERT_TRUE(utc && india) << lines_[0] << lines_[1];
  // Five and a half hours ahead, give or take the seconds between the lines.
  EXPECT_NEAR(static_cast<double>(*india - *utc), 5.5 * 3600, 5);
}

// Points standard error at a temporary file for the life of the object.
class StderrToFile {
 public:
  StderrToFile() {
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    saved_ = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrToFile() { Restore(); }
  std::string Contents() {
    Restore();
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  testing_support::TempDir dir_;
  const std::string path_ = (dir_.path() / "stderr").string();
  int saved_ = -1;
};

TEST(LoggerStderrTest, LinesFromManyThreadsReachStandardErrorWhole) {
  constexpr int kThreads = 4, kLinesEach = 250;
  const std::string long_value(300, 'v');
  StderrToFile capture;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLinesEach; ++i) {
          Info("tick", {{"thread", std::to_string(t)}, {"value", long_value}});
        }
      });
    }
  }
  std::istringstream text(capture.Contents());
  const std::regex whole("[0-9/]{10} [0-9:]{8} INFO tick thread=[0-3] value=v{300}");
  int count = 0;
  for (std::string line; std::getline(text, line); ++count) {
    ASSERT_TRUE(std::regex_match(line, whole)) << line;
  }
  EXPECT_EQ(count, kThreads * kLinesEach);
}

TEST(LoggerDeathTest, FatalWritesThePlainLineAndExitsWithStatusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(Fatal("open .env: no such file or directory"), testing::ExitedWithCode(1),
              "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} open \\.env: no such file or "
              "directory\n$");
}

}  // namespace
}  // namespace platform::log
