#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {
namespace {

std::unexpected<std::error_code> LastError() {
  return std::unexpected(std::error_code(errno, std::system_category()));
}

FileStatus StatusFrom(const struct stat& st) {
  return FileStatus{.is_directory = S_ISDIR(st.st_mode),
                    .is_regular = S_ISREG(st.st_mode),
                    .modified = TimePoint::FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec),
                    .size = static_cast<uint64_t>(st.st_size)};
}

}  // namespace

std::expected<FileStatus, std::error_code> StatusOfPath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return LastError();
  return StatusFrom(st);
}

std::expected<ReadOnlyFile, std::error_code> ReadOnlyFile::Open(const std::string& path,
                                                                Mode mode) {
  const int flags = O_RDONLY | O_CLOEXEC | (mode == Mode::kNonBlocking ? O_NONBLOCK : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return LastError();
  return ReadOnlyFile(fd);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<FileStatus, std::error_code> ReadOnlyFile::Status() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return LastError();
  return StatusFrom(st);
}

std::expected<std::string, std::error_code> ReadOnlyFile::ReadAll(size_t size_hint) {
  std::string content;
  content.reserve(size_hint);
  char buffer[16 * 1024];
  while (true) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n == 0) return content;
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    content.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace platform
