#include <fmt/format.h>

#include "models/cod4server.h"
#include "platform/text/ascii.h"

namespace models {
namespace {

// The position of the next colour code (a caret and a digit) at or after
// `from`, or npos.
size_t FindColorCode(std::string_view text, size_t from) {
  for (size_t caret = text.find('^', from); caret != std::string_view::npos;
       caret = text.find('^', caret + 1)) {
    if (caret + 1 < text.size() && platform::IsAsciiDigit(text[caret + 1])) return caret;
  }
  return std::string_view::npos;
}

}  // namespace

std::string colorCode(std::string_view text) {
  size_t code = FindColorCode(text, 0);
  std::string out(text.substr(0, code));
  while (code != std::string_view::npos) {
    const std::string_view color = colorMap[text[code + 1] - '0'];
    const size_t run_start = code + 2;
    code = FindColorCode(text, run_start);
    const std::string_view run = text.substr(run_start, code - run_start);
    if (!run.empty())
      fmt::format_to(std::back_inserter(out), "<span style=\"color:{};\">{}</span>", color, run);
  }
  return out;
}

}  // namespace models
