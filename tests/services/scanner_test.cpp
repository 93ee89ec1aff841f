#include "services/scanner.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/logger.h"
#include "platform/stop_signal.h"
#include "tests/services/delegating_store.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_dir.h"
#include "tools/gameserver_standin/match.h"
#include "tools/gameserver_standin/standin.h"

namespace services {
namespace {

using namespace std::chrono_literals;
using gameserver_standin::Behaviour;
using gameserver_standin::PlayerState;
using gameserver_standin::StandIn;
using models::Capture;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::IsEmpty;
using ::testing::Matcher;
using ::testing::NiceMock;
using ::testing::StartsWith;
using testing_support::StartStandIn;

// Short, so that a test waits little for its first scan.
constexpr std::chrono::milliseconds kInterval{200};
// How long a test lets Scan run before it gives up on the events it awaits.
constexpr std::chrono::seconds kRunLimit{20};

// The map start that replies are given relative to: 2024-07-15 12:00:00 UTC,
// far from any change of daylight saving time.
constexpr gameserver_standin::Clock::time_point kMapStart =
    std::chrono::sys_days{std::chrono::year{2024} / 7 / 15} + 12h;

// A game server's status reply for `map`, started `offset` after kMapStart.
std::string Reply(std::string map, std::chrono::seconds offset, std::vector<PlayerState> players) {
  return gameserver_standin::StatusReply(
      {.map = std::move(map), .map_start = kMapStart + offset, .players = std::move(players)});
}

// A capture's map scores as text, oldest first: the map, then each player's
// score/ping in the order they were first stored, as in "mp_crash: alice
// 10/50, bob 5/60". (Where a start is placed is services/map_change's matter.)
std::vector<std::string> MapScoresText(const Capture& capture) {
  std::vector<std::string> texts;
  for (const models::MapScore& map_score : capture.MapScores) {
    std::string text = fmt::format("{}:", map_score.Map);
    std::string_view separator = " ";
    for (const models::Score& score : map_score.ScoreList) {
      text += fmt::format("{}{} {}/{}", separator, score.Name, score.Points, score.Ping);
      separator = ", ";
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

// Runs the scanner over a real store in a temporary directory and collects
// its log lines without their date and time. Each test arranges an event that
// raises the stop signal (a log line, the last of a game server's scripted
// replies), so that Scan ends right after the scan in which it happened: the
// stop signal is looked at only between scans.
class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = models::NewSQLitePersistence((dir_.path() / "local.db").string());
    ASSERT_TRUE(store.has_value()) << store.error().message();
    store_ = *store;
    platform::log::SetSinkForTesting([this](std::string_view line) { Logged(line); });
  }

  void TearDown() override { platform::log::SetSinkForTesting({}); }

  Capture AddCapture(std::string host, std::string port, bool active = true) {
    Capture capture{.Host = std::move(host),
                    .Port = std::move(port),
                    .Name = fmt::format("capture {}", ++captures_),
                    .Active = active};
    auto created = store_->CreateCapture(capture);
    EXPECT_TRUE(created.has_value()) << created.error().message();
    return capture;
  }

  Capture AddCapture(const StandIn& server, bool active = true) {
    return AddCapture(server.host(), std::to_string(server.port()), active);
  }

  Capture Load(int64_t id) {
    auto capture = store_->GetCapturesByID(id);
    EXPECT_TRUE(capture.has_value()) << capture.error().message();
    return capture.value_or(Capture{});
  }

  // Raises the stop signal when the `count`-th line that starts with `prefix`
  // is logged.
  void StopAfter(std::string prefix, int count = 1) {
    std::lock_guard lock(log_mutex_);
    stop_prefix_ = std::move(prefix);
    stop_count_ = count;
  }

  // Calls `then` while the first line that starts with `prefix` is logged,
  // before the logging thread goes on.
  void OnFirstLine(std::string prefix, std::function<void()> then) {
    std::lock_guard lock(log_mutex_);
    first_prefix_ = std::move(prefix);
    on_first_ = std::move(then);
  }

  // Runs Scan until the stop signal ends it. If the awaited events do not come
  // within kRunLimit, the test fails and the signal is raised.
  void RunScan(std::shared_ptr<models::Persistence> store,
               std::chrono::nanoseconds interval = kInterval) {
    std::unique_ptr<Scanner> scanner = NewScanner(std::move(store), interval, done_);
    auto finished = std::async(std::launch::async, [&scanner] { scanner->Scan(); });
    if (finished.wait_for(kRunLimit) == std::future_status::timeout) {
      ADD_FAILURE() << "Scan was not stopped; logged so far:\n"
                    << ::testing::PrintToString(Lines());
      done_->Raise();
    }
  }
  void RunScan() { RunScan(store_); }

  // Polls one capture whose game server answers the scanner's requests with
  // `replies` in turn, and stops the scanner after the last of them. Returns
  // the capture's map scores (MapScoresText) after each poll.
  std::vector<std::vector<std::string>> Polls(const std::vector<std::string>& replies) {
    std::atomic<StandIn*> server = nullptr;
    std::atomic<int64_t> capture_id = 0;
    std::mutex mutex;
    std::vector<std::vector<std::string>> after;  // guarded by mutex
    size_t requests = 0;                          // used on the stand-in's thread only
    std::unique_ptr<StandIn> stand_in =
        StartStandIn({.behaviour = Behaviour::kCustom,
                      .custom_reply = replies.front(),
                      .on_request = [&](std::string_view, uint16_t, std::string_view) {
                        // A poll asks only once the one before has written everything.
                        if (++requests > 1) {
                          std::lock_guard lock(mutex);
                          after.push_back(MapScoresText(Load(capture_id)));
                        }
                        if (requests < replies.size()) {
                          server.load()->SetCustomReply(replies[requests]);
                        } else {
                          done_->Raise();
                        }
                      }});
    if (!stand_in) return {};
    server = stand_in.get();
    capture_id = AddCapture(*stand_in).ID;
    RunScan();
    stand_in.reset();
    after.push_back(MapScoresText(Load(capture_id)));
    return after;
  }

  std::vector<std::string> Lines() {
    std::lock_guard lock(log_mutex_);
    return lines_;
  }

  testing_support::TempDir dir_;
  std::shared_ptr<models::Persistence> store_;
  std::shared_ptr<platform::StopSignal> done_ = std::make_shared<platform::StopSignal>();

 private:
  void Logged(std::string_view line) {
    static const std::regex kDateAndTime(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
    std::string text(line);
    if (text.ends_with('\n')) text.pop_back();
    if (text.size() > 20 && std::regex_match(text.substr(0, 20), kDateAndTime)) text.erase(0, 20);
    std::lock_guard lock(log_mutex_);
    lines_.push_back(text);
    if (on_first_ && text.starts_with(first_prefix_)) std::exchange(on_first_, nullptr)();
    if (!stop_prefix_.empty() && text.starts_with(stop_prefix_) && --stop_count_ == 0) {
      done_->Raise();
    }
  }

  int captures_ = 0;
  std::mutex log_mutex_;
  std::vector<std::string> lines_;  // guarded by log_mutex_, as are the four below
  std::string stop_prefix_;
  int stop_count_ = 0;
  std::string first_prefix_;
  std::function<void()> on_first_;
};

TEST_F(ScannerTest, FirstPollRecordsTheMapAndItsScoresAndTheNextUpdatesThemInPlace) {
  const auto after = Polls({
      Reply("mp_crash", 0s, {{"alice", 10, 50}, {"bob", 5, 60}}),
      Reply("mp_crash", 0s, {{"alice", 20, 40}}),  // bob has left
  });
  ASSERT_EQ(after.size(), 2u);
  EXPECT_THAT(after[0], ElementsAre("mp_crash: alice 10/50, bob 5/60"));
  EXPECT_THAT(after[1], ElementsAre("mp_crash: alice 20/40, bob 5/60"));
  EXPECT_THAT(Lines(),
              ElementsAre("INFO starting update", "INFO fetched data host=127.0.0.1 map=mp_crash",
                          "INFO starting update", "INFO fetched data host=127.0.0.1 map=mp_crash"));
}

struct StartTimeCase {
  std::string name;
  std::vector<std::string> replies;  // one per poll
  std::vector<std::string> want;     // the map scores after the last poll

  friend void PrintTo(const StartTimeCase& c, std::ostream* os) { *os << c.name; }
};

class ScannerStartTimeTest : public ScannerTest,
                             public ::testing::WithParamInterface<StartTimeCase> {};

TEST_P(ScannerStartTimeTest, ANewNameOrAnotherAnnouncedStartMakesANewMapScore) {
  const auto after = Polls(GetParam().replies);
  ASSERT_EQ(after.size(), GetParam().replies.size());
  EXPECT_EQ(after.back(), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    , ScannerStartTimeTest,
    ::testing::Values(
        StartTimeCase{"LaterStartOfTheSameMap",
                      {Reply("mp_crash", 0s, {{"alice", 10, 50}}),
                       Reply("mp_crash", 60s, {{"alice", 3, 45}})},
                      {"mp_crash: alice 10/50", "mp_crash: alice 3/45"}},
        // As after the game server's clock was set back at a restart of the map.
        StartTimeCase{"EarlierStartOfTheSameMap",
                      {Reply("mp_crash", 60s, {{"alice", 10, 50}}),
                       Reply("mp_crash", 0s, {{"alice", 3, 45}})},
                      {"mp_crash: alice 10/50", "mp_crash: alice 3/45"}},
        // As when the map changes within the second.
        StartTimeCase{"SameStartOfAnotherMap",
                      {Reply("mp_crash", 0s, {{"alice", 10, 50}}),
                       Reply("mp_strike", 0s, {{"alice", 3, 45}})},
                      {"mp_crash: alice 10/50", "mp_strike: alice 3/45"}},
        // The scores go to the map score created last, whatever its start.
        StartTimeCase{
            "EarlierStartThanTheRecentMap",
            {Reply("mp_crash", 0s, {{"alice", 10, 50}}), Reply("mp_crash", 60s, {{"alice", 3, 45}}),
             Reply("mp_strike", 30s, {{"bob", 7, 70}}), Reply("mp_strike", 30s, {{"bob", 9, 60}})},
            {"mp_crash: alice 10/50", "mp_crash: alice 3/45", "mp_strike: bob 9/60"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ScannerTest, AnEmptyServerGetsItsMapScoreWithoutScoresAndNoError) {
  const auto after = Polls({
      Reply("mp_crash", 0s, {}),
      Reply("mp_crash", 0s, {{"alice", 1, 30}}),
  });
  ASSERT_EQ(after.size(), 2u);
  EXPECT_THAT(after[0], ElementsAre("mp_crash:"));
  EXPECT_THAT(after[1], ElementsAre("mp_crash: alice 1/30"));
  EXPECT_THAT(Lines(),
              ElementsAre("INFO starting update", "INFO fetched data host=127.0.0.1 map=mp_crash",
                          "INFO starting update", "INFO fetched data host=127.0.0.1 map=mp_crash"));
}

struct UnreachableCase {
  std::string name;
  std::string host;
  std::optional<std::string> port;  // none: the port of a stand-in that never answers
  Matcher<const std::string&> error_line;
  int want_requests;  // how many requests reach that stand-in in two scans

  friend void PrintTo(const UnreachableCase& c, std::ostream* os) { *os << c.name; }
};

class ScannerUnreachableTest : public ScannerTest,
                               public ::testing::WithParamInterface<UnreachableCase> {};

TEST_P(ScannerUnreachableTest, EveryScanLogsTheFailureAndWritesNothing) {
  const UnreachableCase& c = GetParam();
  std::unique_ptr<StandIn> silent = StartStandIn({.behaviour = Behaviour::kSilent});
  ASSERT_NE(silent, nullptr);
  const Capture capture = AddCapture(c.host, c.port.value_or(std::to_string(silent->port())));
  StopAfter("ERROR", 2);
  RunScan();
  EXPECT_THAT(Lines(), ElementsAre("INFO starting update", c.error_line, "INFO starting update",
                                   c.error_line));
  EXPECT_THAT(MapScoresText(Load(capture.ID)), IsEmpty());
  EXPECT_EQ(silent->requests(), c.want_requests);
}

INSTANTIATE_TEST_SUITE_P(
    , ScannerUnreachableTest,
    ::testing::Values(
        UnreachableCase{
            "Silent", "127.0.0.1", std::nullopt,
            Eq(R"(ERROR failed to update captures err="no data received from server: i/o timeout" capture=1)"),
            2},
        UnreachableCase{
            "EmptyPort", "127.0.0.1", "",
            Eq(R"(ERROR failed to update captures err="server or port is empty" capture=1)"), 0},
        UnreachableCase{
            "EmptyHost", "", std::nullopt,
            Eq(R"(ERROR failed to update captures err="server or port is empty" capture=1)"), 0},
        UnreachableCase{
            "InvalidPort", "127.0.0.1", "99999",
            StartsWith(R"(ERROR failed to update captures err="could not connect to server: )"),
            0}),
    [](const auto& info) { return info.param.name; });

TEST_F(ScannerTest, PollsOfOneScanOverlapSoThatSilentServersDelayNoOther) {
  std::vector<std::unique_ptr<StandIn>> servers;
  for (int i = 0; i < 3; ++i) servers.push_back(StartStandIn({.behaviour = Behaviour::kSilent}));
  servers.push_back(StartStandIn({.behaviour = Behaviour::kCustom,
                                  .custom_reply = Reply("mp_crash", 0s, {{"alice", 10, 50}})}));
  for (const auto& server : servers) ASSERT_NE(server, nullptr);
  std::vector<Capture> captures;
  for (const auto& server : servers) captures.push_back(AddCapture(*server));

  // One after the other, the first silent server's failure would come before
  // any other server was asked.
  std::vector<int> requests_at_first_failure;
  OnFirstLine("ERROR", [&] {
    for (const auto& server : servers) requests_at_first_failure.push_back(server->requests());
  });
  StopAfter("ERROR", 3);
  RunScan();
  EXPECT_THAT(requests_at_first_failure, ElementsAre(1, 1, 1, 1));
  auto timed_out = [](int capture) {
    return R"(ERROR failed to update captures err="no data received from server: i/o timeout" capture=)" +
           std::to_string(capture);
  };
  const std::vector<std::string> lines = Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "INFO starting update");
  EXPECT_THAT(std::vector(lines.begin() + 1, lines.end()),
              ::testing::UnorderedElementsAre("INFO fetched data host=127.0.0.1 map=mp_crash",
                                              timed_out(1), timed_out(2), timed_out(3)));
  EXPECT_THAT(MapScoresText(Load(captures.back().ID)), ElementsAre("mp_crash: alice 10/50"));
}

TEST_F(ScannerTest, AFailedPollEndsOnlyItsOwnCapturesPollAndADeletedCaptureIsStillPolled) {
  std::unique_ptr<StandIn> failing =
      StartStandIn({.behaviour = Behaviour::kCustom,
                    .custom_reply = Reply("mp_crash", 0s, {{"alice", 10, 50}})});
  std::unique_ptr<StandIn> answering = StartStandIn(
      {.behaviour = Behaviour::kCustom, .custom_reply = Reply("mp_strike", 0s, {{"bob", 7, 70}})});
  ASSERT_TRUE(failing && answering);
  const Capture failed = AddCapture(*failing);
  const Capture deleted = AddCapture(*answering);
  auto store = std::make_shared<NiceMock<DelegatingStore>>(store_);
  ON_CALL(*store, CreateOrUpdateScores)
      .WillByDefault([this](const std::vector<models::Score>& scores) -> platform::Result<> {
        if (scores.front().Name == "alice") {
          return platform::Fail(platform::Error::Other("disk I/O error"));
        }
        return store_->CreateOrUpdateScores(scores);
      });
  // The second capture is deleted once the scan has read the list.
  ON_CALL(*store, GetCaptures).WillByDefault([this, &deleted] {
    auto captures = store_->GetCaptures();
    EXPECT_TRUE(store_->DeleteCapture(deleted.ID).has_value());
    return captures;
  });
  StopAfter("ERROR");
  RunScan(store);

  EXPECT_THAT(Lines(), ::testing::UnorderedElementsAre(
                           "INFO starting update", "INFO fetched data host=127.0.0.1 map=mp_crash",
                           "INFO fetched data host=127.0.0.1 map=mp_strike",
                           R"(ERROR failed to update captures err="disk I/O error" capture=1)"));
  EXPECT_THAT(MapScoresText(Load(failed.ID)), ElementsAre("mp_crash:"));
  // What the poll of the deleted capture records is written under its id.
  auto recent = store_->GetRecentMapScore(deleted.ID);
  ASSERT_TRUE(recent.has_value() && recent->has_value());
  EXPECT_EQ((*recent)->Map, "mp_strike");
}

TEST_F(ScannerTest, CapturesOfOneServerShareOneQueryAndEachRecordsTheReply) {
  std::unique_ptr<StandIn> shared =
      StartStandIn({.behaviour = Behaviour::kCustom,
                    .custom_reply = Reply("mp_crash", 0s, {{"alice", 10, 50}})});
  std::unique_ptr<StandIn> own = StartStandIn(
      {.behaviour = Behaviour::kCustom, .custom_reply = Reply("mp_strike", 0s, {{"bob", 7, 70}})});
  ASSERT_TRUE(shared && own);
  const std::vector<Capture> captures = {AddCapture(*shared), AddCapture(*own), AddCapture(*shared),
                                         AddCapture(*shared, false)};
  StopAfter("INFO fetched data", 3);
  RunScan();
  EXPECT_EQ(shared->requests(), 1);
  EXPECT_EQ(own->requests(), 1);
  EXPECT_THAT(MapScoresText(Load(captures[0].ID)), ElementsAre("mp_crash: alice 10/50"));
  EXPECT_THAT(MapScoresText(Load(captures[1].ID)), ElementsAre("mp_strike: bob 7/70"));
  EXPECT_THAT(MapScoresText(Load(captures[2].ID)), ElementsAre("mp_crash: alice 10/50"));
  EXPECT_THAT(MapScoresText(Load(captures[3].ID)), IsEmpty());
}

TEST_F(ScannerTest, AnInactiveCaptureIsNeverQueried) {
  std::unique_ptr<StandIn> server = StartStandIn({.behaviour = Behaviour::kMatch});
  ASSERT_NE(server, nullptr);
  const Capture inactive = AddCapture(*server, /*active=*/false);
  AddCapture("127.0.0.1", "");  // active; its failure ends the scan's log
  StopAfter("ERROR");
  RunScan();
  EXPECT_EQ(server->requests(), 0);
  EXPECT_THAT(
      Lines(),
      ElementsAre("INFO starting update",
                  R"(ERROR failed to update captures err="server or port is empty" capture=2)"));
  EXPECT_THAT(MapScoresText(Load(inactive.ID)), IsEmpty());
}

TEST_F(ScannerTest, WithoutCapturesEveryTickLogsOnlyStartingUpdate) {
  StopAfter("INFO starting update", 3);
  const auto start = std::chrono::steady_clock::now();
  RunScan();
  EXPECT_THAT(Lines(),
              ElementsAre("INFO starting update", "INFO starting update", "INFO starting update"));
  // The first tick comes one interval after the start, not at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3 * kInterval - 50ms);
}

TEST_F(ScannerTest, TheStopSignalEndsScanWhileItWaitsForTheFirstTick) {
  AddCapture("127.0.0.1", "");
  std::unique_ptr<Scanner> scanner = NewScanner(store_, 1h, done_);
  auto finished = std::async(std::launch::async, [&scanner] { scanner->Scan(); });
  done_->Raise();
  EXPECT_EQ(finished.wait_for(kRunLimit), std::future_status::ready);
  EXPECT_THAT(Lines(), IsEmpty());
}

struct StoreFaultCase {
  std::string name;
  std::function<void(NiceMock<DelegatingStore>&)> inject;
  std::vector<std::string> want_lines;
  std::vector<std::string> want_map_scores;  // what the poll stored before the failure stays

  friend void PrintTo(const StoreFaultCase& c, std::ostream* os) { *os << c.name; }
};

class ScannerStoreFaultTest : public ScannerTest,
                              public ::testing::WithParamInterface<StoreFaultCase> {};

TEST_P(ScannerStoreFaultTest, IsLoggedAndEndsOnlyThatScanOrPoll) {
  const StoreFaultCase& c = GetParam();
  std::unique_ptr<StandIn> server =
      StartStandIn({.behaviour = Behaviour::kCustom,
                    .custom_reply = Reply("mp_crash", 0s, {{"alice", 10, 50}})});
  ASSERT_NE(server, nullptr);
  const Capture capture = AddCapture(*server);
  auto store = std::make_shared<NiceMock<DelegatingStore>>(store_);
  c.inject(*store);
  StopAfter("ERROR");
  RunScan(store);
  EXPECT_EQ(Lines(), c.want_lines);
  EXPECT_EQ(MapScoresText(Load(capture.ID)), c.want_map_scores);
}

platform::Error Fault(std::string message) { return platform::Error::Other(std::move(message)); }

INSTANTIATE_TEST_SUITE_P(
    , ScannerStoreFaultTest,
    ::testing::Values(
        StoreFaultCase{
            "CaptureListUnreadable",
            [](NiceMock<DelegatingStore>& store) {
              ON_CALL(store, GetCaptures)
                  .WillByDefault([]() -> platform::Result<std::vector<Capture>> {
                    return platform::Fail(Fault("database is locked"));
                  });
            },
            {"INFO starting update", R"(ERROR cannot get captures err="database is locked")"},
            {}},
        StoreFaultCase{"ScoresRejected",
                       [](NiceMock<DelegatingStore>& store) {
                         ON_CALL(store, CreateOrUpdateScores)
                             .WillByDefault([](const auto&) -> platform::Result<> {
                               return platform::Fail(Fault("disk I/O error"));
                             });
                       },
                       {"INFO starting update", "INFO fetched data host=127.0.0.1 map=mp_crash",
                        R"(ERROR failed to update captures err="disk I/O error" capture=1)"},
                       {"mp_crash:"}},
        // The map's clock cannot be stored: no scores are written.
        StoreFaultCase{"MapClockRejected",
                       [](NiceMock<DelegatingStore>& store) {
                         ON_CALL(store, SaveMapClock)
                             .WillByDefault([](const models::MapClock&) -> platform::Result<> {
                               return platform::Fail(Fault("disk is full"));
                             });
                       },
                       {"INFO starting update", "INFO fetched data host=127.0.0.1 map=mp_crash",
                        R"(ERROR failed to update captures err="disk is full" capture=1)"},
                       {"mp_crash:"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace services
