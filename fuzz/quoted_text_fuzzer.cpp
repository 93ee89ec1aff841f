// The bodies of the quoted lines in the companion literal files:
// DecodeQuotedBody, and the round trip of any bytes written as \x escapes.

#include <string>

#include "fuzz/fuzz_check.h"
#include "views/quoted_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::AsText(data, size);
  auto decoded = views::DecodeQuotedBody(text);

  if (text.find_first_of("\\\"") == std::string_view::npos) {
    FUZZ_CHECK(decoded.has_value() && *decoded == text);
  }

  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  for (unsigned char c : text) {
    escaped += "\\x";
    escaped += kHex[c >> 4];
    escaped += kHex[c & 0xF];
  }
  auto reread = views::DecodeQuotedBody(escaped);
  FUZZ_CHECK(reread.has_value() && *reread == text);
  return 0;
}
