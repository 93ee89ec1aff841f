#include <algorithm>
#include <ranges>

#include "models/cod4server.h"
#include "models/cod4server_player_line.h"
#include "models/map_start_time.h"

namespace models {
namespace {

// A server holds at most 64 players; the players a reply lists past this many
// are not read, so that one poll stores a bounded number of rows.
constexpr size_t kMaxPlayers = 256;

// The parts of `text` between separators: one more than there are separators.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t end = text.find(separator); end != std::string_view::npos;
       end = text.find(separator)) {
    parts.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  parts.push_back(text);
  return parts;
}

// The variables of `line`: `\key\value\key\value...`. The text before the first
// backslash is ignored, a last key without a value is dropped, and a repeated
// key keeps its last value.
std::map<std::string, std::string> ReadVariables(std::string_view line) {
  const std::vector<std::string_view> parts = SplitAt(line, '\\');
  std::map<std::string, std::string> variables;
  for (size_t i = 1; i + 1 < parts.size(); i += 2) {
    variables.insert_or_assign(std::string(parts[i]), std::string(parts[i + 1]));
  }
  return variables;
}

std::string_view ValueOf(const std::map<std::string, std::string>& variables,
                         const std::string& key) {
  const auto found = variables.find(key);
  return found == variables.end() ? std::string_view() : std::string_view(found->second);
}

}  // namespace

platform::Result<CoD4ServerStatus> parseServerData(std::string_view data) {
  const std::vector<std::string_view> lines = SplitAt(data, '\n');
  if (lines.size() < 2) return platform::Fail(platform::Error::Other("insufficient data received"));

  CoD4ServerStatus status;
  status.raw = std::string(data);
  status.serverData = ReadVariables(lines[1]);
  auto& variables = status.serverData;
  variables["sv_hostname"] = colorCode(ValueOf(variables, "sv_hostname"));
  std::string maps(ValueOf(variables, "_Maps"));
  std::ranges::replace(maps, '-', ',');
  variables["_Maps"] = std::move(maps);
  status.MapName = std::string(ValueOf(variables, "mapname"));
  status.MapStartText = std::string(ValueOf(variables, "g_mapStartTime"));
  if (!status.MapStartText.empty())
    status.MapStartTime = TRY(ParseMapStartTime(status.MapStartText));

  for (const std::string_view line : lines | std::views::drop(2)) {
    if (status.Score.size() == kMaxPlayers) break;
    if (std::optional<Score> score = TRY(ParsePlayerLine(line))) {
      status.Score.push_back(std::move(*score));
    }
  }
  return status;
}

}  // namespace models
