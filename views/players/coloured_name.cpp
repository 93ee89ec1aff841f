/*
 * Splits a name into runs at its colour codes and writes each run as escaped text. The loop looks
 * for the next code, end_run writes what lies between run_start and that code, and only then do
 * colour and run_start move on. Text before the first code is written without the literals.
 */
#include "views/players/coloured_name.h"

#include "views/escape_html.h"
#include "views/literal_cache.h"

namespace views {

platform::Result<> WriteColouredName(RenderContext& ctx, Buffer& out, std::string_view name) {
  const LiteralFile& literals = *TRY(ctx.Literals("views/players/coloured_name"));
  // A caret at the end of the name or before anything but a digit is ordinary text and is shown.
  const auto is_code = [&](size_t i) {
    return name[i] == '^' && i + 1 < name.size() && name[i + 1] >= '0' && name[i + 1] <= '9';
  };
  size_t i = 0;
  size_t run_start = 0;
  char colour = 0;  // none before the first code
  const auto end_run = [&](size_t end) -> platform::Result<> {
    if (colour == 0) {
      WriteText(out, name.substr(run_start, end - run_start));
      return {};
    }
    // Adjacent codes leave an empty run, which is skipped: "^1^4Bob" writes one run, in colour 4.
    if (end == run_start) return {};
    TRY(WriteLiteral(out, literals, 1));
    // This goes out unescaped, which holds because is_code lets only '0' to '9' become a colour.
    out.bytes() += colour;
    TRY(WriteLiteral(out, literals, 2));
    WriteText(out, name.substr(run_start, end - run_start));
    return WriteLiteral(out, literals, 3);
  };
  while (i < name.size()) {
    if (!is_code(i)) {
      ++i;
      continue;
    }
    TRY(end_run(i));
    colour = name[i + 1];
    i += 2;
    run_start = i;
  }
  // No code follows the last run, so it is closed here.
  return end_run(name.size());
}

}  // namespace views
