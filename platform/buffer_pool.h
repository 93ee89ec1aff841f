#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// A pool of reusable byte buffers, safe for concurrent use. A buffer taken from
// the pool is empty; when its lease ends the buffer is emptied and goes back to
// the pool with its storage still allocated, so a busy process stops
// allocating a fresh buffer for every piece of work. The pool keeps at most as
// many buffers as were ever leased at the same time.
class BufferPool {
 public:
  // Holds one buffer while it is in use and gives it back, emptied, when it is
  // destroyed, whichever way the holder leaves.
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    ~Lease();

    std::string& operator*() { return buffer_; }
    std::string* operator->() { return &buffer_; }

   private:
    friend class BufferPool;
    Lease(BufferPool* pool, std::string buffer) : pool_(pool), buffer_(std::move(buffer)) {}

    BufferPool* pool_;  // null once moved from
    std::string buffer_;
  };

  BufferPool() = default;
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  // The pool shared by the whole process; it lives until the process ends.
  static BufferPool& Shared();

  // An empty buffer: one that went back to the pool when there is any, else a
  // new one. Never fails.
  Lease Take();

  // How many buffers wait in the pool right now.
  size_t idle() const;

 private:
  void GiveBack(std::string buffer);

  mutable std::mutex mu_;
  std::vector<std::string> idle_;
};

}  // namespace platform
