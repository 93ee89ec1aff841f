#include "platform/sqlite/connection_pool.h"

namespace platform::sqlite {

PooledConnection::~PooledConnection() {
  if (connection_ != nullptr) pool_->GiveBack(std::move(connection_));
}

Result<PooledConnection> ConnectionPool::Acquire() {
  {
    std::unique_lock lock(mutex_);
    given_back_.wait(lock, [&] { return !idle_.empty() || open_ < size_; });
    if (!idle_.empty()) {
      std::unique_ptr<Connection> connection = std::move(idle_.back());
      idle_.pop_back();
      return PooledConnection(this, std::move(connection));
    }
    ++open_;
  }
  // Opened outside the lock: opening touches the file and may take a while.
  Result<std::unique_ptr<Connection>> opened = Connection::Open(uri_);
  if (!opened) {
    {
      std::lock_guard lock(mutex_);
      --open_;
    }
    given_back_.notify_one();
    return Fail(std::move(opened).error());
  }
  return PooledConnection(this, std::move(*opened));
}

void ConnectionPool::GiveBack(std::unique_ptr<Connection> connection) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(connection));
  }
  given_back_.notify_one();
}

}  // namespace platform::sqlite
