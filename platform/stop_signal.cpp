#include "platform/stop_signal.h"

namespace platform {

void StopSignal::Raise() {
  {
    std::lock_guard lock(mutex_);
    raised_ = true;
  }
  raised_cv_.notify_all();
}

bool StopSignal::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return raised_cv_.wait_until(lock, deadline, [this] { return raised_; });
}

bool StopSignal::raised() {
  std::lock_guard lock(mutex_);
  return raised_;
}

}  // namespace platform
