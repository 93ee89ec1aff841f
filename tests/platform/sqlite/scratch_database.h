#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace platform::sqlite::testing {

// A fresh temporary directory for a test's database file, removed afterwards,
// with a way to look at the file behind the code's back.
class ScratchDatabase {
 public:
  std::string Path() const { return (dir_.path() / "local.db").string(); }
  std::string Uri() const { return "file:" + Path(); }

  // Every row of `sql`, run on a connection of its own, each value as its
  // bytes (NULL as "NULL"). An error fails the test.
  std::vector<std::vector<std::string>> Query(const std::string& sql) const {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(Path().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    }
    int code;
    while (stmt != nullptr && (code = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::vector<std::string>& row = rows.emplace_back();
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const char* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        row.push_back(
            sqlite3_column_type(stmt, i) == SQLITE_NULL
                ? "NULL"
                : std::string(bytes == nullptr ? "" : bytes, sqlite3_column_bytes(stmt, i)));
      }
    }
    if (stmt != nullptr && code != SQLITE_DONE)
      ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  }

  // The one value of `sql`.
  std::string Value(const std::string& sql) const {
    auto rows = Query(sql);
    if (rows.size() != 1 || rows[0].size() != 1) {
      ADD_FAILURE() << "not one value: " << sql;
      return {};
    }
    return rows[0][0];
  }

 private:
  testing_support::TempDir dir_;
};

}  // namespace platform::sqlite::testing
