// Start-up of the real binary: settings, fatal failures, and the routes that
// are not about captures.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/integration/scorekeeper_process.h"

namespace integration {
namespace {

using namespace std::chrono_literals;

// The date and time that begin every line on standard error.
constexpr std::string_view kStamp = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )";

// Whether `line` is the date and time followed by text that matches `pattern`.
bool IsStampedLine(const std::string& line, std::string_view pattern) {
  return std::regex_match(line, std::regex(std::string(kStamp) + std::string(pattern)));
}

TEST(StartupTest, WithoutDotEnvWritesOneFatalLineAndOpensNothing) {
  WorkingDir dir;
  auto process = dir.Run({{"LISTEN_ADDR", LoopbackAddress(FreeLoopbackPort())}});

  EXPECT_EQ(process->WaitForExit(kStartLimit), 1);
  EXPECT_TRUE(IsStampedLine(process->Stderr(), R"(open \.env: [^\n]+\n)")) << process->Stderr();
  EXPECT_FALSE(std::filesystem::exists(dir.database()));
  EXPECT_EQ(process->Stdout(), "");
}

TEST(StartupTest, MalformedDotEnvIsFatalWithTheLoadersMessage) {
  struct Case {
    std::string dotenv;
    std::string message_pattern;
  };
  const Case cases[] = {
      {"FOO-BAR=1\n", R"(unexpected character "-" in variable name near "FOO-BAR=1\\n")"},
      {"LISTEN_ADDR=\"127.0.0.1:1\nX=2\n", R"(unterminated quoted value "127\.0\.0\.1:1)"},
      {"export  ", "zero length string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dotenv);
    WorkingDir dir;
    dir.WriteDotEnv(c.dotenv);
    auto process = dir.Run();

    EXPECT_EQ(process->WaitForExit(kStartLimit), 1);
    EXPECT_TRUE(IsStampedLine(process->Stderr(), c.message_pattern + "\n")) << process->Stderr();
    EXPECT_FALSE(std::filesystem::exists(dir.database()));
  }
}

TEST(StartupTest, EmptyDotEnvIsAcceptedAndTheStoreIsCreated) {
  Scorekeeper app;  // writes an empty .env
  ASSERT_NO_FATAL_FAILURE(app.Start());

  EXPECT_EQ(app.process().Stdout(), "building static files for development\n");
  EXPECT_TRUE(std::filesystem::exists(app.dir().database()));
  const auto started = LinesContaining(app.process().Stderr(), "HTTP server started");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_TRUE(IsStampedLine(started[0], "INFO HTTP server started listenAddr=127\\.0\\.0\\.1:" +
                                            std::to_string(app.port())))
      << started[0];
}

TEST(StartupTest, ListenAddrOfTheEnvironmentWinsOverDotEnv) {
  WorkingDir dir;
  const uint16_t file_port = FreeLoopbackPort();
  uint16_t env_port = FreeLoopbackPort();
  while (env_port == file_port) env_port = FreeLoopbackPort();
  dir.WriteDotEnv("LISTEN_ADDR=" + LoopbackAddress(file_port) + "\n");
  auto process = dir.Run({{"LISTEN_ADDR", LoopbackAddress(env_port)}});

  ASSERT_TRUE(WaitUntilServing(*process, env_port)) << process->Stderr();
  EXPECT_NE(process->Stderr().find("listenAddr=" + LoopbackAddress(env_port) + "\n"),
            std::string::npos);
  EXPECT_FALSE(RawHttpClient::Connect("127.0.0.1", file_port));
}

TEST(StartupTest, EmptyListenAddrOfTheEnvironmentWinsOverDotEnv) {
  WorkingDir dir;
  dir.WriteDotEnv("LISTEN_ADDR=" + LoopbackAddress(FreeLoopbackPort()) + "\n");
  auto process = dir.Run({{"LISTEN_ADDR", ""}});

  // An empty address means port 80 on every interface, which is not this
  // test's to hold: the start line is all it looks at before the kill.
  ASSERT_TRUE(process->WaitForStderr("HTTP server started", kStartLimit)) << process->Stderr();
  process->Kill();
  const auto started = LinesContaining(process->Stderr(), "HTTP server started");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_TRUE(IsStampedLine(started[0], R"(INFO HTTP server started listenAddr="")")) << started[0];
}

TEST(StartupTest, AddressInUseIsFatalAfterTheStartLine) {
  LoopbackListener taken;
  WorkingDir dir;
  dir.WriteDotEnv("LISTEN_ADDR=" + LoopbackAddress(taken.port()) + "\n");
  auto process = dir.Run();

  EXPECT_EQ(process->WaitForExit(kStartLimit), 1);
  const std::string stderr_text = process->Stderr();
  std::istringstream lines(stderr_text);
  std::string started, fatal, rest;
  std::getline(lines, started);
  std::getline(lines, fatal);
  std::getline(lines, rest, '\0');
  EXPECT_TRUE(IsStampedLine(started, "INFO HTTP server started listenAddr=[^ ]+")) << stderr_text;
  EXPECT_TRUE(IsStampedLine(fatal, ".*[Aa]ddress already in use")) << stderr_text;
  EXPECT_FALSE(IsStampedLine(fatal, "(INFO|ERROR) .*")) << stderr_text;
  EXPECT_EQ(rest, "");
}

// The routes that do not reach a capture handler, on one running binary.
TEST(StartupTest, ServerAndRouterAnswers) {
  Scorekeeper app;
  ASSERT_NO_FATAL_FAILURE(app.Start());

  struct Case {
    std::string_view method;
    std::string_view target;
    int status;
    std::optional<std::string_view> body;          // none: not compared
    std::optional<std::string_view> content_type;  // none: the header is absent
  };
  constexpr std::string_view kText = "text/plain; charset=utf-8";
  constexpr std::string_view kNotFound = "404 page not found\n";
  const Case cases[] = {
      {"GET", "/health", 200, "Up and running!", kText},
      {"POST", "/health", 404, kNotFound, kText},
      {"HEAD", "/", 200, "", "text/html; charset=utf-8"},
      {"DELETE", "/new/capture", 404, kNotFound, kText},
      {"BREW", "/health", 405, "", std::nullopt},
      {"BREW", "/no/such/path", 405, "", std::nullopt},
      {"GET", "/assets", 404, kNotFound, kText},
      {"GET", "/assets/", 200, std::nullopt, "text/html; charset=utf-8"},
      {"GET", "/assets/style.css", 200, std::nullopt, "text/css; charset=utf-8"},
      {"GET", "/assets/no-such-file.css", 404, kNotFound, kText},
      {"GET", "/captures/", 404, kNotFound, kText},
      {"GET", "/captures/1/", 404, kNotFound, kText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::string(c.target));
    const auto mark = app.StderrMark();
    RawResponse response = app.Send(c.method, c.target);

    EXPECT_EQ(response.status, c.status);
    if (c.body) {
      EXPECT_EQ(response.body, *c.body);
    }
    EXPECT_EQ(response.headers.Get("Content-Type"), c.content_type);
    // None of these reaches a capture handler.
    EXPECT_TRUE(app.HandlerErrorsSince(mark).empty());
  }

  RawResponse listing = app.Get("/assets/");
  EXPECT_NE(listing.body.find("style.css"), std::string::npos) << listing.body;
  RawResponse style = app.Get("/assets/style.css");
  EXPECT_FALSE(style.body.empty());
  EXPECT_TRUE(style.headers.Has("Last-Modified"));
}

}  // namespace
}  // namespace integration
