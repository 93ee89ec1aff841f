#pragma once

#include "platform/error.h"
#include "platform/sqlite/connection.h"

namespace platform::sqlite {

// One transaction on one connection: begun by Begin, ended by Commit, and
// rolled back when the handle is destroyed while still open (a failure on the
// way, an early return), so that the connection goes back to its pool with no
// transaction open.
class Transaction {
 public:
  enum class Kind {
    // Reads from one snapshot of the database, taken at its first read;
    // readers never wait for the writer in write-ahead-log mode.
    kRead,
    // Takes the write lock at once, waiting for it as long as any statement
    // would, so that a write later in the transaction never fails on a lock
    // that its own reads took first.
    kWrite,
  };

  // Begins a transaction on `connection`, which must have none open. Fails
  // with SQLite's message ("database is locked" once the wait is over).
  static Result<Transaction> Begin(Connection& connection, Kind kind);

  Transaction(Transaction&& other) noexcept : connection_(other.connection_) {
    other.connection_ = nullptr;
  }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  // Makes the transaction's changes permanent and ends it. Fails with SQLite's
  // message; the transaction is then rolled back when the handle goes.
  Result<> Commit();

 private:
  explicit Transaction(Connection* connection) : connection_(connection) {}

  Connection* connection_;  // null once ended or moved from
};

}  // namespace platform::sqlite
