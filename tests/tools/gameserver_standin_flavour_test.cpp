// The stand-in's flavours: the variables each kind of real server sends, and
// CoD4X's limit on answers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "models/cod4server.h"
#include "tests/support/stand_in.h"
#include "tools/gameserver_standin/match.h"
#include "tools/gameserver_standin/standin.h"

namespace gameserver_standin {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A match seen 30 seconds after its start, with players, a bot and one connecting client, so that
// a reply has a line of each kind to check.
MatchState State() {
  MatchSettings settings{.start = Clock::now(), .players = 2, .bots = 1, .connecting = 1};
  return Match(settings).At(settings.start + 30s);
}

// The variables line of a reply.
std::string VariablesLine(const std::string& reply) {
  // The variables are the second line of a reply: the text after the first newline up to the next
  // one.
  const size_t start = reply.find('\n') + 1;
  return reply.substr(start, reply.find('\n', start) - start);
}

TEST(StandInFlavourTest, TheDefaultIsTheStandInsOwnReply) {
  EXPECT_EQ(StatusReply(State(), ReplyOptions{}), StatusReply(State()));
}

TEST(StandInFlavourTest, EachFlavourSendsItsKeysAndPings) {
  struct Case {
    Flavour flavour;
    std::string first_key;        // the line's first key
    bool announces_start;         // g_mapStartTime
    std::string connecting_line;  // the connecting player's
  };
  const Case cases[] = {
      {Flavour::kStock17, "\\gamename\\", false, "0 999 \"Newcomer\""},
      {Flavour::kCoD4X18, "\\g_mapStartTime\\", true, "0 -1 \"Newcomer\""},
      {Flavour::kCoD4X21, "\\g_mapStartTime\\", true, "0 -1 \"Newcomer\""},
  };
  // The flavours differ in what they report for a client that is still connecting: 999 as its ping
  // for the stock server, -1 for both CoD4X versions.
  for (const Case& c : cases) {
    // Adds the flavour's number to failure messages, since the loop runs the same checks for each
    // case.
    SCOPED_TRACE(static_cast<int>(c.flavour));
    const std::string reply = StatusReply(State(), {.flavour = c.flavour});
    const std::string line = VariablesLine(reply);
    EXPECT_THAT(line, StartsWith(c.first_key));
    // Compares presence with the expected flag, so the key must be there for CoD4X and must be
    // absent for the stock flavour.
    EXPECT_EQ(line.find("g_mapStartTime") != std::string::npos, c.announces_start);
    EXPECT_THAT(reply, HasSubstr("\n" + c.connecting_line + "\n"));
    EXPECT_THAT(reply, HasSubstr(" 0 \"bot0\"\n"));  // a bot's ping
    // Feeds the reply to the application's own parser, so a flavour that only looks right in the
    // text checks still fails if it cannot be read.
    auto status = models::parseServerData(reply);
    ASSERT_TRUE(status.has_value()) << status.error().message();
    EXPECT_EQ(status->MapName, "mp_crash");
  }
}

TEST(StandInFlavourTest, AFullVariablesLineLeavesOutTheKeysSetLast) {
  for (const Flavour flavour : {Flavour::kStock17, Flavour::kCoD4X18}) {
    // Thirty extra rules are more than the line can hold, which forces keys to be dropped.
    const std::string line = VariablesLine(StatusReply(State(), {.flavour = flavour, .rules = 30}));
    EXPECT_LE(line.size(), 1023u);
    // The lower bound shows that the line is filled close to its limit and not cut off early.
    EXPECT_GT(line.size(), 950u);
    EXPECT_THAT(line, HasSubstr("\\mapname\\mp_crash"));
    // This matters for CoD4X 1.8, which does send the key when there is room, as the test above
    // shows. The map name, checked before it, has to survive.
    EXPECT_THAT(line, Not(HasSubstr("g_mapStartTime")));
    EXPECT_THAT(line, Not(HasSubstr("_rule30")));
  }
}

TEST(StandInFlavourTest, TheRateLimitAnswersAnAddressTwiceInTwoSeconds) {
  auto server =
      testing_support::StartStandIn({.reply = {.flavour = Flavour::kCoD4X18}, .rate_limit = true});
  // Stops the test on a failed start, because the lines below dereference the server.
  ASSERT_NE(server, nullptr);
  // Builds a new client for each query; true means that a readable answer came within one second.
  const auto query = [&] {
    return models::NewCOD4ServerStatus(server->host(), std::to_string(server->port()), 1s)
        ->receiveData()
        .has_value();
  };
  std::vector<std::future<bool>> queries;
  // The queries run on separate threads at once. One after another, the time spent waiting for a
  // missing answer would eat into the two-second window.
  for (int i = 0; i < 3; ++i) queries.push_back(std::async(std::launch::async, query));
  int answered = 0;
  // get waits for each query to finish, and each true adds one.
  for (auto& q : queries) answered += q.get();
  EXPECT_EQ(answered, 2);
  // The refused query is counted as well, which shows that it reached the server and was left
  // unanswered on purpose rather than lost.
  EXPECT_EQ(server->requests(), 3);
}

}  // namespace
}  // namespace gameserver_standin
