#pragma once

#include <span>
#include <vector>

#include "models/capture.h"

namespace services {

// The captures that follow one game server: the same host and port, as
// entered (texts compared byte for byte).
using ServerCaptures = std::vector<models::Capture>;

// `captures` grouped by host and port: the groups in the order of their
// first capture, each group's captures in their order in `captures`.
std::vector<ServerCaptures> CapturesByServer(std::span<const models::Capture> captures);

}  // namespace services
