#include "platform/sqlite/transaction.h"

#include <string_view>

namespace platform::sqlite {
namespace {

Result<> Run(Connection& connection, std::string_view sql) {
  Statement statement = TRY(connection.Prepare(sql));
  while (TRY(statement.Step())) {
  }
  return {};
}

}  // namespace

Result<Transaction> Transaction::Begin(Connection& connection, Kind kind) {
  TRY(Run(connection, kind == Kind::kWrite ? "BEGIN IMMEDIATE" : "BEGIN"));
  return Transaction(&connection);
}

Transaction::~Transaction() {
  // SQLite itself rolls back on some failures (a full disk, an I/O error);
  // then there is nothing left to roll back.
  if (connection_ != nullptr && connection_->InTransaction()) {
    (void)Run(*connection_, "ROLLBACK");
  }
}

Result<> Transaction::Commit() {
  TRY(Run(*connection_, "COMMIT"));
  connection_ = nullptr;
  return {};
}

}  // namespace platform::sqlite
