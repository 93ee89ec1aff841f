#include "views/escape_html.h"

namespace views {
namespace {

void AppendEscaped(std::string& out, std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '\'':
        entity = "&#39;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&#34;";
        break;
      default:
        continue;
    }
    out.append(text.substr(start, i - start));
    out.append(entity);
    start = i + 1;
  }
  out.append(text.substr(start));
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text);
  return out;
}

void WriteText(Buffer& out, std::string_view text) { AppendEscaped(out.bytes(), text); }

// Digits and a minus sign need no escaping, so the decimal text goes out as it is.
void WriteInteger(Buffer& out, int64_t n) { out.Append(std::to_string(n)); }

}  // namespace views
