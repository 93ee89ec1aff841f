#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

// A signal that one side raises once and any number of waiting threads see,
// either at once or while they wait for a deadline.
class StopSignal {
 public:
  // Raises the signal and wakes every waiter. Raising twice is harmless.
  void Raise();

  // Waits until `deadline` or until the signal is raised, whichever comes
  // first. Returns true when the signal is raised (also when it was raised
  // before the call), false when the deadline passed.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);

  // Whether the signal has been raised; does not wait.
  bool raised();

 private:
  std::mutex mutex_;
  std::condition_variable raised_cv_;
  bool raised_ = false;
};

}  // namespace platform
