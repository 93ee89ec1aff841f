#pragma once

// A stand-in game server on loopback, started for one test.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "tools/gameserver_standin/standin.h"

namespace testing_support {

// Starts a stand-in game server with `options`. A failed start fails the test
// and gives null.
inline std::unique_ptr<gameserver_standin::StandIn> StartStandIn(
    gameserver_standin::StandInOptions options = {}) {
  auto server = gameserver_standin::StandIn::Start(std::move(options));
  if (!server) ADD_FAILURE() << server.error().message();
  return server ? std::move(*server) : nullptr;
}

}  // namespace testing_support
