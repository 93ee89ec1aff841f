/*
 * Checks how wrong passwords are counted per client and when a client is refused. Begin gives no
 * value when it admits an attempt and otherwise the time left to wait; End settles an admitted
 * attempt, with true meaning the password was wrong. The tests hand in time points computed from a
 * single clock reading, so a whole minute passes without any sleeping.
 */
#include "services/sign_in_attempts.h"

#include <gtest/gtest.h>

#include <string>

namespace services {
namespace {

using namespace std::chrono_literals;
using Clock = SignInAttempts::Clock;

// Admits and fails one attempt of `client` at `now`; whether End reported the
// limit reached.
bool Wrong(SignInAttempts& attempts, const std::string& client, Clock::time_point now) {
  EXPECT_EQ(attempts.Begin(client, now), std::nullopt) << client;
  return attempts.End(client, true, now);
}

TEST(SignInAttemptsTest, FiveWrongPasswordsInAMinuteShutTheClientOutUntilItEnds) {
  SignInAttempts attempts;
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Wrong(attempts, "192.0.2.7", t0 + i * 1s));
  EXPECT_TRUE(Wrong(attempts, "192.0.2.7", t0 + 10s)) << "the fifth says so, once";

  // The minute runs from the first attempt at t0, not from the fifth failure, so at 10 s there are
  // 60 - 10 = 50 s left.
  EXPECT_EQ(attempts.Begin("192.0.2.7", t0 + 10s), 50s);
  // Only 500 ms remain here; rounding down would tell the client to wait 0 s while it is still
  // refused.
  EXPECT_EQ(attempts.Begin("192.0.2.7", t0 + 59500ms), 1s) << "rounded up";
  EXPECT_EQ(attempts.Begin("192.0.2.8", t0 + 10s), std::nullopt) << "another client";
  attempts.End("192.0.2.8", true, t0 + 10s);

  EXPECT_EQ(attempts.Begin("192.0.2.7", t0 + 60s), std::nullopt) << "the minute is over";
  // The failure at 60 s opens a new count at one, so the limit is not reported again.
  EXPECT_FALSE(attempts.End("192.0.2.7", true, t0 + 60s));
}

TEST(SignInAttemptsTest, AttemptsStillBeingCheckedCountAgainstTheLimit) {
  SignInAttempts attempts;
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < SignInAttempts::kMaxWrong; ++i) {
    EXPECT_EQ(attempts.Begin("192.0.2.7", t0), std::nullopt) << i;
  }
  // No attempt has been settled yet, but five are pending, which is already the limit. Without
  // this rule a client could start many checks at once before the first failure was counted.
  EXPECT_EQ(attempts.Begin("192.0.2.7", t0), 60s);
  attempts.End("192.0.2.7", true, t0);
  EXPECT_EQ(attempts.Begin("192.0.2.7", t0), 60s) << "one wrong, four still being checked";
  attempts.End("192.0.2.7", false, t0);
  EXPECT_EQ(attempts.Begin("192.0.2.7", t0), std::nullopt) << "one wrong, three being checked";
}

TEST(SignInAttemptsTest, ARightPasswordForgivesEarlierSlips) {
  SignInAttempts attempts;
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < 4; ++i) Wrong(attempts, "192.0.2.7", t0);
  // The fifth attempt is still admitted because four failures are one below the limit.
  EXPECT_EQ(attempts.Begin("192.0.2.7", t0), std::nullopt);
  EXPECT_FALSE(attempts.End("192.0.2.7", false, t0));
  // Had the four earlier failures been kept, the first of these would be the fifth and End would
  // return true.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Wrong(attempts, "192.0.2.7", t0 + 1s));
}

TEST(SignInAttemptsTest, TracksABoundedNumberOfClients) {
  SignInAttempts attempts;
  const Clock::time_point t0 = Clock::now();
  // This shuts "first" out until t0 + 60s, so its admission at t0 + 2s below can only come from
  // its entry being dropped.
  for (int i = 0; i < SignInAttempts::kMaxWrong; ++i) Wrong(attempts, "first", t0);
  for (size_t i = 0; i < SignInAttempts::kMaxClients; ++i) {
    Wrong(attempts, "client " + std::to_string(i), t0 + 1s);
  }
  // Room was made by forgetting the oldest window, the first client's.
  EXPECT_EQ(attempts.Begin("first", t0 + 2s), std::nullopt);
}

}  // namespace
}  // namespace services
