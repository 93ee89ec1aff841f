#include "platform/sqlite/error_count.h"

#include <prometheus/counter.h>
#include <sqlite3.h>

#include "platform/metrics.h"

namespace platform::sqlite {

void CountError(int code) {
  static auto& errors = prometheus::BuildCounter()
                            .Name("scorekeeper_store_errors_total")
                            .Help("Statements, preparations and openings that the database failed")
                            .Register(metrics::Registry());
  // A primary code is one of a few dozen, so the label stays small.
  errors.Add({{"code", sqlite3_errstr(code & 0xff)}}).Increment();
}

}  // namespace platform::sqlite
