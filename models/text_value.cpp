/*
 * Rebuilds the text one decoded character at a time, so the result holds valid UTF-8 and no NUL.
 */
#include "models/text_value.h"

#include "platform/utf8.h"

namespace models {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string TextValue(std::string_view text) {
  std::string value;
  // A starting size only: each replaced byte grows from one byte to three.
  value.reserve(text.size());
  while (!text.empty()) {
    const platform::Utf8Character ch = platform::DecodeUtf8(text);
    if (!ch.valid) {
      value += kReplacement;
    } else if (ch.code_point != 0) {
      value.append(text.substr(0, ch.length));
    }
    text.remove_prefix(ch.length);
  }
  return value;
}

}  // namespace models
