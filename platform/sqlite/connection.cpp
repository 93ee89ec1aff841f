#include "platform/sqlite/connection.h"

#include "platform/sqlite/error_count.h"

namespace platform::sqlite {
namespace {

// SQLite counts every allocation in process-wide statistics under one mutex
// that all connections share; nothing here reads them. The setting takes only
// before SQLite starts up, which its first open does; if something started it
// earlier, the counting simply stays on.
void StopMemoryStatistics() {
  static const int once = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)once;
}

}  // namespace

Result<std::unique_ptr<Connection>> Connection::Open(const std::string& uri) {
  StopMemoryStatistics();
  sqlite3* db = nullptr;
  // A connection is used by one thread at a time (the pool hands it out), so
  // SQLite's own per-call locking of the connection is not needed.
  int code = sqlite3_open_v2(
      uri.c_str(), &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    CountError(code);
    Error error = Error::Other(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    sqlite3_close(db);
    return Fail(std::move(error));
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMillis);
  // A file that cannot take a write-ahead log keeps its journal mode; the
  // pragma reports that as its result, not as an error.
  code = sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr,
                      nullptr, nullptr);
  if (code != SQLITE_OK) {
    CountError(code);
    Error error = Error::Other(sqlite3_errmsg(db));
    sqlite3_close(db);
    return Fail(std::move(error));
  }
  return std::unique_ptr<Connection>(new Connection(db));
}

Connection::~Connection() {
  for (Cached& cached : recent_) sqlite3_finalize(cached.stmt);
  sqlite3_close(db_);
}

Result<Statement> Connection::Prepare(std::string_view sql) {
  if (auto found = by_sql_.find(sql); found != by_sql_.end()) {
    recent_.splice(recent_.begin(), recent_, found->second);
    return Statement(db_, found->second->stmt);
  }

  sqlite3_stmt* stmt = nullptr;
  int code = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (code != SQLITE_OK) {
    CountError(code);
    return Fail(Error::Other(sqlite3_errmsg(db_)));
  }
  if (stmt == nullptr) return Fail(Error::Other("empty statement"));

  const size_t bytes =
      static_cast<size_t>(sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_MEMUSED, /*resetFlg=*/0)) +
      sql.size();
  recent_.push_front(Cached{std::string(sql), stmt, bytes});
  by_sql_.emplace(recent_.front().sql, recent_.begin());
  cached_bytes_ += bytes;
  // The one statement that may be in use is the one just returned, at the front.
  while (recent_.size() > 1 &&
         (recent_.size() > kCachedStatements || cached_bytes_ > kCachedBytes)) {
    Cached& oldest = recent_.back();
    by_sql_.erase(oldest.sql);
    sqlite3_finalize(oldest.stmt);
    cached_bytes_ -= oldest.bytes;
    recent_.pop_back();
  }
  return Statement(db_, stmt);
}

}  // namespace platform::sqlite
