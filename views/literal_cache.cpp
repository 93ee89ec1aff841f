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

platform::Result<std::shared_ptr<const LiteralFile>> LiteralCache::Lookup(const std::string& path) {
  Entry entry = Find(path);
  if (!entry) return Load(path);
  if (now_().NanosSince(entry->modified()) < kFreshNanos) return entry;

  const auto status = platform::StatusOfPath(path);
  if (!status) return platform::Fail(CacheError(SystemError("stat", path, status.error())));
  if (status->modified > entry->modified()) return Load(path);
  return entry;
}

LiteralCache::Entry LiteralCache::Find(const std::string& path) const {
  std::shared_lock lock(mu_);
  auto it = entries_.find(path);
  return it == entries_.end() ? nullptr : it->second;
}

platform::Result<LiteralCache::Entry> LiteralCache::Load(const std::string& path) {
  auto content = ReadWhole(path);
  if (!content) return platform::Fail(CacheError(content.error()));
  auto loaded = std::make_shared<const LiteralFile>(path, content->modified, content->bytes);

  std::unique_lock lock(mu_);
  Entry& entry = entries_[path];
  // Two renders may read the same change at once; the newer read stays.
  if (!entry || entry->modified() <= loaded->modified()) entry = loaded;
  return entry;
}

}  // namespace views
