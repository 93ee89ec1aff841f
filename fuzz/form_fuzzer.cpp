// Forms and URL escapes: ParseForm over a query and a form-encoded body, the
// path escaping round trip, and a field written in full %XX escapes.

#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/form.h"
#include "platform/url_escape.h"

namespace {

std::string EscapeEveryByte(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::AsText(data, size);
  auto [query, body] = fuzz::SplitAt(text, '\n');

  platform::http::Request request;
  request.method_string("POST");
  request.raw_query = query;
  request.body() = body;
  request.set("Content-Type", "application/x-www-form-urlencoded");
  (void)platform::ParseForm(request).Get("host");

  // A field given first in the body wins over the query and over itself later.
  platform::http::Request first;
  first.raw_query = "k=query";
  first.body() = "k=" + EscapeEveryByte(text) + "&" + std::string(body);
  first.set("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
  FUZZ_CHECK(platform::ParseForm(first).Get("k") == text);

  auto path = platform::UnescapePath(platform::EscapePath(text));
  FUZZ_CHECK(path.has_value() && *path == text);
  auto component = platform::UnescapeQueryComponent(EscapeEveryByte(text));
  FUZZ_CHECK(component.has_value() && *component == text);

  if (auto unescaped = platform::UnescapeQueryComponent(query)) {
    if (query.find_first_of("%+") == std::string_view::npos) FUZZ_CHECK(*unescaped == query);
  }
  return 0;
}
