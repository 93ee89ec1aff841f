#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <system_error>

#include "platform/time_point.h"

namespace platform {

// Every failure below is the std::error_code of the system call that failed
// (system category, value() the errno), so that each caller words its own
// message ("open <path>: ...") and may choose on the number (ENOENT, EACCES).

// What the file system says about a file.
struct FileStatus {
  bool is_directory;
  bool is_regular;
  TimePoint modified;
  uint64_t size;  // in bytes
};

// The status of the file at `path`, symbolic links followed (stat(2)).
std::expected<FileStatus, std::error_code> StatusOfPath(const std::string& path);

// A file opened read-only (and close-on-exec); the descriptor is closed when
// the value is destroyed.
class ReadOnlyFile {
 public:
  enum class Mode {
    kBlocking,
    // The open of a FIFO does not wait for a writer; a regular file reads the
    // same either way.
    kNonBlocking,
  };

  // Opens `path`; fails with the error of open(2).
  static std::expected<ReadOnlyFile, std::error_code> Open(const std::string& path,
                                                           Mode mode = Mode::kBlocking);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;
  ~ReadOnlyFile();

  // The status of the open file (fstat(2)).
  std::expected<FileStatus, std::error_code> Status() const;

  // Everything from the current position to the end of the file; a read
  // interrupted by a signal is retried. `size_hint` is the room reserved up
  // front. Fails with the error of read(2), reading a directory among them
  // (EISDIR); what was read before the failure is dropped.
  std::expected<std::string, std::error_code> ReadAll(size_t size_hint = 0);

 private:
  explicit ReadOnlyFile(int fd) : fd_(fd) {}

  int fd_;
};

}  // namespace platform
