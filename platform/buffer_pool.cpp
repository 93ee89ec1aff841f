/*
 * Keeps returned buffers on a mutex-guarded stack: Take hands out the one given back last, and a
 * Lease returns its own through GiveBack.
 */
#include "platform/buffer_pool.h"

#include <utility>

namespace platform {

// Nulling the source's pool leaves one lease to return the buffer.
BufferPool::Lease::Lease(Lease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)), buffer_(std::move(other.buffer_)) {}

BufferPool::Lease::~Lease() {
  // The pointer is not owning, so a pool must outlive its leases.
  if (pool_ != nullptr) pool_->GiveBack(std::move(buffer_));
}

BufferPool& BufferPool::Shared() {
  static auto* const pool = new BufferPool();  // never destroyed: leases may outlive main
  return *pool;
}

BufferPool::Lease BufferPool::Take() {
  std::lock_guard lock(mu_);
  if (idle_.empty()) return Lease(this, std::string());
  std::string buffer = std::move(idle_.back());
  idle_.pop_back();
  return Lease(this, std::move(buffer));
}

size_t BufferPool::idle() const {
  std::lock_guard lock(mu_);
  return idle_.size();
}

void BufferPool::GiveBack(std::string buffer) {
  buffer.clear();  // length back to zero, storage kept
  std::lock_guard lock(mu_);
  idle_.push_back(std::move(buffer));
}

}  // namespace platform
