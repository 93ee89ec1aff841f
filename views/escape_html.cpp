#include "views/escape_html.h"

#include <charconv>

namespace views {

void WriteText(Buffer& out, std::string_view text) {
  platform::AppendEscapedHtml(out.bytes(), text);
}

// Digits and a minus sign need no escaping, so the decimal text goes out as it is.
void WriteInteger(Buffer& out, int64_t n) {
  char digits[20];  // "-9223372036854775808"
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, n);
  out.Append(std::string_view(digits, static_cast<size_t>(written.ptr - digits)));
}

}  // namespace views
