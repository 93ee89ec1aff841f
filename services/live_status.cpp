#include "services/live_status.h"

#include <string_view>

#include "platform/text/parse_int.h"
#include "services/poll_failure.h"

namespace services {
namespace {

// The value of `key` in the variables line of a raw reply (the second line:
// \key\value\key\value...), as the server sent it; empty when missing. The
// parsed record keeps the host name only as coloured markup.
std::string RawVariable(std::string_view raw, std::string_view key) {
  const size_t first_break = raw.find('\n');
  if (first_break == std::string_view::npos) return "";
  std::string_view line = raw.substr(first_break + 1);
  line = line.substr(0, line.find('\n'));
  if (line.starts_with('\\')) line.remove_prefix(1);
  while (!line.empty()) {
    const size_t key_end = line.find('\\');
    if (key_end == std::string_view::npos) return "";
    const std::string_view name = line.substr(0, key_end);
    line.remove_prefix(key_end + 1);
    const size_t value_end = line.find('\\');
    const std::string_view value = line.substr(0, value_end);
    if (name == key) return std::string(value);
    if (value_end == std::string_view::npos) return "";
    line.remove_prefix(value_end + 1);
  }
  return "";
}

std::string Variable(const models::CoD4ServerStatus& status, const std::string& key) {
  const auto found = status.serverData.find(key);
  return found == status.serverData.end() ? "" : found->second;
}

}  // namespace

void LiveStatusBoard::Answered(int64_t captureID, const models::CoD4ServerStatus& status,
                               platform::TimePoint at) {
  LiveStatus live{.LastAnswer = at,
                  .Map = status.MapName,
                  .Gametype = Variable(status, "g_gametype"),
                  .Hostname = RawVariable(status.raw, "sv_hostname"),
                  .Players = static_cast<int64_t>(status.Score.size())};
  if (auto max = platform::ParseInt64(Variable(status, "sv_maxclients"))) live.MaxPlayers = *max;
  std::lock_guard lock(mutex_);
  status_[captureID] = std::move(live);
}

void LiveStatusBoard::Failed(int64_t captureID, const platform::Error& error,
                             platform::TimePoint at) {
  std::lock_guard lock(mutex_);
  LiveStatus& live = status_[captureID];
  if (!live.FailingSince) live.FailingSince = at;
  live.Error = error.message();
  live.Reason = DescribePollFailure(error).Reason;
}

std::optional<LiveStatus> LiveStatusBoard::Get(int64_t captureID) const {
  std::lock_guard lock(mutex_);
  const auto found = status_.find(captureID);
  if (found == status_.end()) return std::nullopt;
  return found->second;
}

void LiveStatusBoard::Forget(int64_t captureID) {
  std::lock_guard lock(mutex_);
  status_.erase(captureID);
}

}  // namespace services
