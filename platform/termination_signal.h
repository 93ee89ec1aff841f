#pragma once

#include <string_view>

namespace platform {

// Keeps SIGTERM and SIGINT from ending the process at once: blocks both in
// the calling thread, and so in every thread it starts afterwards, so that
// they wait for WaitForTerminationSignal. Call it before any thread starts.
void BlockTerminationSignals();

// Waits until SIGTERM or SIGINT arrives (after BlockTerminationSignals) and
// returns its name, "SIGTERM" or "SIGINT".
std::string_view WaitForTerminationSignal();

}  // namespace platform
