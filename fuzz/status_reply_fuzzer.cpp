// A game server's status reply as the scanner receives it: parseServerData and
// the colour codes of the host name.

#include <map>
#include <string>

#include "fuzz/fuzz_check.h"
#include "models/cod4server.h"
#include "platform/text/ascii.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::AsText(data, size);

  auto status = models::parseServerData(text);
  if (status) {
    FUZZ_CHECK(status->raw == text);
    const std::map<std::string, std::string> variables = status->serverData();
    FUZZ_CHECK(variables.contains("sv_hostname"));
    FUZZ_CHECK(variables.contains("_Maps"));
    // One variable read alone is the map's, where the map does not rewrite it.
    FUZZ_CHECK(status->Variable("mapname") == status->MapName);
    for (const auto& [key, value] : variables) {
      if (key != "sv_hostname" && key != "_Maps") FUZZ_CHECK(status->Variable(key) == value);
    }
    FUZZ_CHECK(status->MapStartTime.has_value() == !status->MapStartText.empty());
    for (const models::Score& score : status->Score) {
      FUZZ_CHECK(!score.Name.empty());
      FUZZ_CHECK(score.MapScoreID == 0);
    }
  }

  // Text without a colour code comes back as it is.
  std::string coloured = models::colorCode(text);
  bool has_code = false;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '^' && platform::IsAsciiDigit(text[i + 1])) has_code = true;
  }
  if (!has_code) FUZZ_CHECK(coloured == text);
  return 0;
}
