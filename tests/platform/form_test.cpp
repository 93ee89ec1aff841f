#include "platform/form.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct FormCase {
  const char* rule;
  std::string_view query;
  std::string_view content_type;  // none when empty
  std::string body;
  std::vector<std::pair<std::string_view, std::string_view>> expected;  // key, Get(key)
};

constexpr std::string_view kUrlEncoded = "application/x-www-form-urlencoded";

TEST(ParseFormTest, ReadsQueryAndFormEncodedBody) {
  const FormCase cases[] = {
      {"query only", "host=a&port=1", "", "", {{"host", "a"}, {"port", "1"}, {"name", ""}}},
      {"body, '+' and escapes decoded",
       "",
       kUrlEncoded,
       "host=b&name=My+Server%21+caf%C3%A9&my+key=x",
       {{"host", "b"}, {"name", "My Server! caf\xc3\xa9"}, {"my key", "x"}}},
      {"body wins over query",
       "host=q&port=7",
       kUrlEncoded,
       "host=b",
       {{"host", "b"}, {"port", "7"}}},
      {"first value of a repeated field",
       "host=1&host=2&name=q",
       kUrlEncoded,
       "port=3&port=4&name=b1&name=b2",
       {{"host", "1"}, {"port", "3"}, {"name", "b1"}}},
      {"type in any case, with parameters",
       "",
       "Application/X-WWW-Form-URLEncoded ; charset=utf-8",
       "host=b",
       {{"host", "b"}}},
      {"multipart body not read",
       "port=7",
       "multipart/form-data; boundary=x",
       "--x\r\nContent-Disposition: form-data; name=\"host\"\r\n\r\nb\r\n--x--\r\n",
       {{"host", ""}, {"port", "7"}}},
      {"body without a type not read", "", "", "host=b", {{"host", ""}}},
      {"plain text body not read", "", "text/plain", "host=b", {{"host", ""}}},
      {"body over the limit not read",
       "port=7",
       kUrlEncoded,
       "host=b&pad=" + std::string(http::kMaxRequestBodyBytes, 'x'),
       {{"host", ""}, {"port", "7"}}},
      {"malformed pairs skipped, the rest counts",
       "host=%zz&host=fine&port=1&na%me=x&name=ok;no&name=good&&=v&flag&tail=%4",
       "",
       "",
       {{"host", "fine"}, {"port", "1"}, {"name", "good"}, {"", "v"}, {"flag", ""}, {"tail", ""}}},
      {"malformed body pair leaves the query's value",
       "host=q",
       kUrlEncoded,
       "host=%g1&port=2",
       {{"host", "q"}, {"port", "2"}}},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.rule);
    http::Request request;
    request.raw_query = c.query;
    if (!c.content_type.empty()) request.insert("Content-Type", c.content_type);
    request.body() = c.body;

    const FormValues form = ParseForm(request);
    for (const auto& [key, value] : c.expected) {
      EXPECT_EQ(form.Get(key), value) << "field " << key;
    }
  }
}

}  // namespace
}  // namespace platform
