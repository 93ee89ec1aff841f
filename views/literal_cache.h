#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/change_watch.h"
#include "platform/error.h"
#include "platform/time_point.h"
#include "views/sink.h"

namespace views {

// The decoded lines of one companion literal file as read at one moment.
// Immutable, so any number of renders use it at once without a lock. Line k
// holds literal slot k as the body of a double-quoted string (see
// DecodeQuotedBody); lines are separated by single line feeds (a carriage
// return before one stays in the line; a final line feed makes one more,
// empty, line).
class LiteralFile {
 public:
  LiteralFile(std::string path, platform::TimePoint modified, std::string_view bytes);

  const std::string& path() const { return path_; }
  platform::TimePoint modified() const { return modified_; }

  // Appends the decoded slot `k` (counted from 1) to `out`. On failure `out`
  // is unchanged and the error is "views: failed to find line <k> in <path>"
  // (the file has fewer lines) or "invalid syntax" (line k is not a valid
  // quoted body; this one carries no prefix).
  platform::Result<> AppendSlot(std::string& out, int k) const {
    // Inline: a page appends a slot for nearly every value it writes.
    if (k >= 1 && static_cast<size_t>(k) <= lines_.size()) {
      const platform::Result<std::string>& line = lines_[static_cast<size_t>(k) - 1];
      if (line) {
        out.append(*line);
        return {};
      }
    }
    return SlotError(k);
  }

 private:
  // The error of AppendSlot(out, k) for a slot `k` it cannot append.
  platform::Result<> SlotError(int k) const;

  std::string path_;
  platform::TimePoint modified_;
  std::vector<platform::Result<std::string>> lines_;
};

// The companion literal files, kept per path with the file's modification
// time.
//
// A file is read on the first lookup of its path. A later lookup returns the
// cached lines without looking at the file while the cached modification time
// is less than 100 ms before now (or after now), or while the cache's change
// watch (platform::ChangeWatch) has seen nothing change since the file was
// read and watched; otherwise it queries the file's status, fails when that
// fails (so a deleted file fails although its lines are cached), and reads
// the file again when its modification time has advanced. A failed read
// leaves the entry as it was; entries are never removed.
//
// The watch sees a change made before the lookup asked it, so a changed file
// is seen on the next lookup as before; since any change ends its vouching
// for good, a cache whose files change goes back to a status query of each
// file (which production files, that never change, never need).
//
// Lookups of different renders proceed in parallel: the lock guards only the
// map itself and is never held over a file-system call.
class LiteralCache {
 public:
  using Clock = std::function<platform::TimePoint()>;

  explicit LiteralCache(Clock now = &platform::TimePoint::Now) : now_(std::move(now)) {}
  LiteralCache(const LiteralCache&) = delete;
  LiteralCache& operator=(const LiteralCache&) = delete;

  // The cache shared by every render of the process.
  static LiteralCache& Process();

  // Whether a lookup asks the change watch first (a system call), or relies
  // on an earlier lookup of the same page having asked it.
  enum class Watch { kAsk, kAskedThisPage };

  // The current lines of the file at `path`, by the rules above. Fails with
  //   "views: failed to cache strings: views: failed to open|stat|read <path>: <reason>"
  platform::Result<std::shared_ptr<const LiteralFile>> Lookup(const std::string& path,
                                                              Watch watch = Watch::kAsk);

 private:
  using Entry = std::shared_ptr<const LiteralFile>;
  struct Cached {
    Entry file;
    bool watched = false;  // whether the change watch vouches for the file
  };

  // The cached entry of `path`, or none.
  std::optional<Cached> Find(const std::string& path) const;
  // Reads `path` and makes its lines the path's entry, unless a newer read
  // won the race.
  platform::Result<Entry> Load(const std::string& path);

  Clock now_;
  platform::ChangeWatch watch_;
  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, Cached> entries_;
};

// Appends literal slot `k` of `file` to `out`; the errors are those of
// LiteralFile::AppendSlot.
inline platform::Result<> WriteLiteral(Buffer& out, const LiteralFile& file, int k) {
  return file.AppendSlot(out.bytes(), k);
}

}  // namespace views
