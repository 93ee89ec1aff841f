#pragma once

#include <atomic>
#include <cstddef>

namespace platform::http {

// The bytes that request bodies may hold in memory at once, shared by every
// connection of a server. Thread-safe.
class BodyMemory {
 public:
  explicit BodyMemory(size_t capacity) : free_(capacity) {}
  BodyMemory(const BodyMemory&) = delete;
  BodyMemory& operator=(const BodyMemory&) = delete;

  // The bytes not held by any body now.
  size_t free() const { return free_.load(); }

  // One body's hold on the memory; gives back what it holds when destroyed.
  class Share {
   public:
    explicit Share(BodyMemory& memory) : memory_(memory) {}
    ~Share() { memory_.free_.fetch_add(held_); }
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    // Makes the share `bytes` in all, taking the difference from what is
    // free; false, holding what it held before, when not that much is free.
    // A smaller `bytes` than held keeps the share as it is.
    bool GrowTo(size_t bytes);

   private:
    BodyMemory& memory_;
    size_t held_ = 0;
  };

 private:
  std::atomic<size_t> free_;
};

}  // namespace platform::http
