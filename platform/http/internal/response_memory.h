#pragma once

#include <atomic>
#include <cstddef>

namespace platform::http {

// The bytes that responses waiting for their clients to take them hold, across
// every connection of a server. A connection asks HasRoom before it runs a
// handler and holds its response's bytes until the response is sent, so the
// total stays within the capacity plus the responses of the handlers running
// at that moment. Thread-safe.
class ResponseMemory {
 public:
  explicit ResponseMemory(size_t capacity) : capacity_(capacity) {}
  ResponseMemory(const ResponseMemory&) = delete;
  ResponseMemory& operator=(const ResponseMemory&) = delete;

  // Whether less than the capacity is held now.
  bool HasRoom() const { return held_.load() < capacity_; }

  // One response's bytes, held from construction to destruction.
  class Hold {
   public:
    Hold(ResponseMemory& memory, size_t bytes) : memory_(memory), bytes_(bytes) {
      memory_.held_.fetch_add(bytes_);
    }
    ~Hold() { memory_.held_.fetch_sub(bytes_); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    ResponseMemory& memory_;
    const size_t bytes_;
  };

 private:
  const size_t capacity_;
  std::atomic<size_t> held_ = 0;
};

}  // namespace platform::http
