#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/error.h"
#include "platform/time_point.h"
#include "views/sink.h"

namespace views {

// The lines of companion literal files, kept per path with the file's
// modification time. A file's lines are separated by single line feeds (a
// carriage return before one stays in the line; a final line feed makes one
// more, empty, line), and line k holds literal slot k as the body of a
// double-quoted string (see DecodeQuotedBody).
//
// A file is read on the first write that needs it. Later writes reuse its
// lines without looking at the file while the cached modification time is
// less than 100 ms before now (or after now); otherwise they query the file's
// status, fail when that fails, and read the file again when its modification
// time has advanced. A failed read leaves the entry as it was; entries are
// never removed. One lock guards the whole cache, file reads included.
//
// Every error text begins with "views: ", except the "invalid syntax" of a
// malformed line.
class LiteralCache {
 public:
  using Clock = std::function<platform::TimePoint()>;

  explicit LiteralCache(Clock now = &platform::TimePoint::Now) : now_(std::move(now)) {}
  LiteralCache(const LiteralCache&) = delete;
  LiteralCache& operator=(const LiteralCache&) = delete;

  // The cache shared by every render of the process.
  static LiteralCache& Process();

  // Appends the decoded literal slot `k` (counted from 1) of the file at
  // `path` to `out`. On failure `out` is unchanged and the error is one of:
  //   "views: failed to cache strings: views: failed to open|stat|read <path>: <reason>"
  //   "views: failed to find line <k> in <path>" (the file has fewer lines)
  //   "invalid syntax" (line k is not a valid quoted body)
  platform::Result<> Append(std::string& out, const std::string& path, int k);

 private:
  // A file's lines, decoded once when it is read; immutable once built, so
  // a render keeps using the lines it looked up while a newer read replaces
  // the entry.
  using Lines = std::vector<platform::Result<std::string>>;
  struct Entry {
    platform::TimePoint modified;
    std::shared_ptr<const Lines> lines;
  };

  // The current lines of `path`, read or reread as the rules above say.
  platform::Result<std::shared_ptr<const Lines>> Lookup(const std::string& path);
  // Reads `path` and makes its lines the path's entry; called with mu_ held.
  platform::Result<std::shared_ptr<const Lines>> Load(const std::string& path);

  Clock now_;
  std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
};

// Appends literal slot `k` of the companion literal file at `path` to `out`
// through the process-wide cache; the errors are those of LiteralCache::Append.
platform::Result<> WriteLiteral(Buffer& out, const std::string& path, int k);

}  // namespace views
