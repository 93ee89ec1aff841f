#include "views/literal_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "views/quoted_text.h"

namespace views {
namespace {

constexpr int64_t kFreshNanos = 100'000'000;  // 100 ms

platform::Error SystemError(std::string_view what, const std::string& path, int error) {
  return platform::Error::Other("views: failed to " + std::string(what) + " " + path + ": " +
                                std::error_code(error, std::system_category()).message());
}

platform::TimePoint ModificationTime(const struct stat& st) {
  return platform::TimePoint::FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

// Closes the descriptor on every way out of a read.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct FileContent {
  platform::TimePoint modified;
  std::string bytes;
};

platform::Result<FileContent> ReadWhole(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return platform::Fail(SystemError("open", path, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return platform::Fail(SystemError("stat", path, errno));

  FileContent content{ModificationTime(st), {}};
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return platform::Fail(SystemError("read", path, errno));
    }
    content.bytes.append(chunk, static_cast<size_t>(n));
  }
  return content;
}

std::vector<platform::Result<std::string>> DecodeLines(std::string_view bytes) {
  std::vector<platform::Result<std::string>> lines;
  for (;;) {
    const size_t end = bytes.find('\n');
    lines.push_back(DecodeQuotedBody(bytes.substr(0, end)));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

LiteralCache& LiteralCache::Process() {
  static auto* const cache = new LiteralCache();  // never destroyed: renders may outlive main
  return *cache;
}

platform::Result<> LiteralCache::Append(std::string& out, const std::string& path, int k) {
  auto lines = Lookup(path);
  if (!lines) return platform::Fail(lines.error().Wrapped("views: failed to cache strings"));
  if (k < 1 || static_cast<size_t>(k) > (*lines)->size()) {
    return platform::Fail(
        platform::Error::Other("views: failed to find line " + std::to_string(k) + " in " + path));
  }
  const platform::Result<std::string>& line = (**lines)[static_cast<size_t>(k) - 1];
  if (!line) return platform::Fail(line.error());
  out.append(*line);
  return {};
}

platform::Result<std::shared_ptr<const LiteralCache::Lines>> LiteralCache::Lookup(
    const std::string& path) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(path);
  if (it == entries_.end()) return Load(path);

  const Entry& entry = it->second;
  if (now_().NanosSince(entry.modified) < kFreshNanos) return entry.lines;

  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return platform::Fail(SystemError("stat", path, errno));
  if (ModificationTime(st) > entry.modified) return Load(path);
  return entry.lines;
}

platform::Result<std::shared_ptr<const LiteralCache::Lines>> LiteralCache::Load(
    const std::string& path) {
  FileContent content = TRY(ReadWhole(path));
  auto lines = std::make_shared<const Lines>(DecodeLines(content.bytes));
  entries_.insert_or_assign(path, Entry{content.modified, lines});
  return lines;
}

platform::Result<> WriteLiteral(Buffer& out, const std::string& path, int k) {
  return LiteralCache::Process().Append(out.bytes(), path, k);
}

}  // namespace views
