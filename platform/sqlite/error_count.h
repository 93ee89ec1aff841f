#pragma once

namespace platform::sqlite {

// Counts one failure of the database with SQLite result code `code` in
// scorekeeper_store_errors_total, labelled with the primary code's text
// ("database is locked", "constraint failed").
void CountError(int code);

}  // namespace platform::sqlite
