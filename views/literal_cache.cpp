#include "views/literal_cache.h"

#include <mutex>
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

platform::Error CacheError(const platform::Error& cause) {
  return cause.Wrapped("views: failed to cache strings");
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

}  // namespace

LiteralFile::LiteralFile(std::string path, platform::TimePoint modified, std::string_view bytes)
    : path_(std::move(path)), modified_(modified) {
  for (;;) {
    const size_t end = bytes.find('\n');
    lines_.push_back(DecodeQuotedBody(bytes.substr(0, end)));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
}

platform::Result<> LiteralFile::SlotError(int k) const {
  if (k < 1 || static_cast<size_t>(k) > lines_.size()) {
    return platform::Fail(
        platform::Error::Other("views: failed to find line " + std::to_string(k) + " in " + path_));
  }
  return platform::Fail(lines_[static_cast<size_t>(k) - 1].error());
}

LiteralCache& LiteralCache::Process() {
  static auto* const cache = new LiteralCache();  // never destroyed: renders may outlive main
  return *cache;
}

platform::Result<std::shared_ptr<const LiteralFile>> LiteralCache::Lookup(const std::string& path,
                                                                          Watch watch) {
  // Asked first, whatever the lookup finds, so that the page's later lookups
  // may rely on the answer.
  const bool changed = watch == Watch::kAsk ? watch_.Changed() : watch_.SeenChange();
  std::optional<Cached> cached = Find(path);
  if (!cached) return Load(path);
  const Entry& entry = cached->file;
  if (now_().NanosSince(entry->modified()) < kFreshNanos) return entry;
  if (cached->watched && !changed) return entry;

  const auto status = platform::StatusOfPath(path);
  if (!status) return platform::Fail(CacheError(SystemError("stat", path, status.error())));
  if (status->modified > entry->modified()) return Load(path);
  return entry;
}

std::optional<LiteralCache::Cached> LiteralCache::Find(const std::string& path) const {
  std::shared_lock lock(mu_);
  auto it = entries_.find(path);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

platform::Result<LiteralCache::Entry> LiteralCache::Load(const std::string& path) {
  // Watched before it is read, so that no change after the read goes unseen.
  const bool watched = watch_.Add(path);
  auto content = ReadWhole(path);
  if (!content) return platform::Fail(CacheError(content.error()));
  auto loaded = std::make_shared<const LiteralFile>(path, content->modified, content->bytes);

  std::unique_lock lock(mu_);
  Cached& cached = entries_[path];
  // Two renders may read the same change at once; the newer read stays.
  if (!cached.file || cached.file->modified() <= loaded->modified()) {
    cached = Cached{.file = loaded, .watched = watched};
  }
  return cached.file;
}

}  // namespace views
