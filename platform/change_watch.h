#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace platform {

// Tells whether anything changed in a set of files since they were added:
// a watched file written, its attributes changed, removed or renamed; an
// entry of a watched directory created, removed or renamed; a watched
// directory itself changed, removed or renamed. Any such event, and any
// event lost to the system's queue limit, counts. Built on inotify and read
// without blocking. Thread-safe.
//
// Coarse by design: for files that almost never change, one question per
// batch of lookups replaces a status query of every file.
class ChangeWatch {
 public:
  // A watch of nothing yet. When the system gives no watch (no inotify
  // instance left), every Add fails.
  ChangeWatch();
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;
  ~ChangeWatch();

  // Watches the file at `path` for any change of its own, and every
  // directory from the root down to the file's for a change of its entries
  // or of itself. False when any of them could not be watched, or when the
  // path or a directory on it is a symbolic link (its target could change
  // without an event here); the caller then cannot rely on Changed() for
  // this file.
  bool Add(const std::string& path);

  // Whether anything watched changed since it was added. Reads the events
  // that are waiting, so that a change made before the call is seen; once
  // true, it stays true and the watch stops reading.
  bool Changed();
  // Whether an earlier Changed() saw a change; reads nothing.
  bool SeenChange() const { return changed_.load(std::memory_order_acquire); }

 private:
  // Adds a watch of `path` for `events`, unless it is a symbolic link.
  bool AddOne(const std::string& path, unsigned events);

  std::mutex mu_;  // serializes the reads, so no caller misses an event another read
  int fd_;         // -1 when the system gave no instance or once a change was seen
  std::atomic<bool> changed_ = false;
};

}  // namespace platform
