#include "views/literal_cache.h"

#include <string_view>
#include <system_error>
#include <utility>

#include "platform/file.h"
#include "views/quoted_text.h"

namespace views {
namespace {

constexpr int64_t kFreshNanos = 100'000'000;  // 100 ms

platform::Error SystemError(std::string_view what, const std::string& path,
                            const std::error_code& error) {
  return platform::Error::Other("views: failed to " + std::string(what) + " " + path + ": " +
                                error.message());
}

struct FileContent {
  platform::TimePoint modified;
  std::string bytes;
};

platform::Result<FileContent> ReadWhole(const std::string& path) {
  auto file = platform::ReadOnlyFile::Open(path);
  if (!file) return platform::Fail(SystemError("open", path, file.error()));
  const auto status = file->Status();
  if (!status) return platform::Fail(SystemError("stat", path, status.error()));
  auto bytes = file->ReadAll();
  if (!bytes) return platform::Fail(SystemError("read", path, bytes.error()));
  return FileContent{status->modified, std::move(*bytes)};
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

  const auto status = platform::StatusOfPath(path);
  if (!status) return platform::Fail(SystemError("stat", path, status.error()));
  if (status->modified > entry.modified) return Load(path);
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
