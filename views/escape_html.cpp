#include "views/escape_html.h"

namespace views {

void WriteText(Buffer& out, std::string_view text) {
  platform::AppendEscapedHtml(out.bytes(), text);
}

// Digits and a minus sign need no escaping, so the decimal text goes out as it is.
void WriteInteger(Buffer& out, int64_t n) { out.Append(std::to_string(n)); }

}  // namespace views
