#pragma once

#include <atomic>
#include <cstddef>

namespace platform::http {

// The bytes that request bodies may hold in memory at once, shared by every
// connection of a server. A part of it is kept for small bodies (a form's),
// so that they find room however many large bodies are held. Thread-safe.
class BodyMemory {
 public:
  // `capacity` bytes in all, of which `kept_for_small` (at most `capacity`)
  // only bodies of at most `small_body_bytes` may take.
  BodyMemory(size_t capacity, size_t kept_for_small, size_t small_body_bytes)
      : free_(capacity), kept_for_small_(kept_for_small), small_body_bytes_(small_body_bytes) {}
  BodyMemory(const BodyMemory&) = delete;
  BodyMemory& operator=(const BodyMemory&) = delete;

  // The bytes not held by any body now.
  size_t free() const { return free_.load(); }

  // One body's hold on the memory; gives back what it holds when destroyed.
  class Share {
   public:
    explicit Share(BodyMemory& memory) : memory_(memory) {}
    ~Share() { Release(); }
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    // Makes the share `bytes` in all, taking the difference from what is
    // free (a share of more than the small size must leave the part kept
    // for small bodies free); false, holding what it held before, when not
    // that much is free. A smaller `bytes` than held keeps the share as it is.
    bool GrowTo(size_t bytes);

    // Gives back all the share holds, once the body is no longer in memory.
    void Release() {
      memory_.free_.fetch_add(held_);
      held_ = 0;
    }

   private:
    BodyMemory& memory_;
    size_t held_ = 0;
  };

 private:
  std::atomic<size_t> free_;
  const size_t kept_for_small_;
  const size_t small_body_bytes_;
};

}  // namespace platform::http
