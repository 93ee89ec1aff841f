#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/http/request.h"

namespace platform::http {
namespace {

TEST(CookieValueTest, FindsTheNamedCookie) {
  struct Case {
    const char* name;
    std::vector<const char*> cookie_fields;
    std::optional<std::string_view> expected;
  };
  const Case cases[] = {
      {"no Cookie field", {}, std::nullopt},
      {"the only pair", {"session=abc"}, "abc"},
      {"among others, blanks dropped", {"a=1;  session = abc ;b=2"}, "abc"},
      {"a longer name does not match", {"session2=x; xsession=y"}, std::nullopt},
      {"the first of two", {"session=first; session=second"}, "first"},
      {"in a second Cookie field", {"a=1", "session=abc"}, "abc"},
      {"an empty value", {"session="}, ""},
      {"a pair without '=' is skipped", {"session; session=abc"}, "abc"},
  };
  for (const Case& c : cases) {
    boost::beast::http::fields headers;
    headers.insert("Host", "example");
    for (const char* field : c.cookie_fields) headers.insert("cookie", field);
    EXPECT_EQ(CookieValue(headers, "session"), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace platform::http
