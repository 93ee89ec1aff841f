#pragma once

// The real binary and a stand-in game server, both on loopback and both
// started afresh for each test.

#include <gtest/gtest.h>

#include <memory>

#include "tests/integration/scorekeeper_process.h"
#include "tests/support/stand_in.h"
#include "tools/gameserver_standin/standin.h"

namespace integration {

class AppWithGameServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = testing_support::StartStandIn();
    ASSERT_NE(game_, nullptr);
    ASSERT_NO_FATAL_FAILURE(app_.Start());
  }

  std::unique_ptr<gameserver_standin::StandIn> game_;
  Scorekeeper app_;
};

}  // namespace integration
