#include "platform/termination_signal.h"

#include <pthread.h>
#include <signal.h>

namespace platform {
namespace {

sigset_t TerminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

}  // namespace

void BlockTerminationSignals() {
  const sigset_t signals = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

std::string_view WaitForTerminationSignal() {
  const sigset_t signals = TerminationSignals();
  int received = 0;
  // sigwait fails only for a set that holds no valid signal.
  while (sigwait(&signals, &received) != 0) {
  }
  return received == SIGINT ? "SIGINT" : "SIGTERM";
}

}  // namespace platform
