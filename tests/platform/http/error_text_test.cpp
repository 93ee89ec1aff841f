#include "platform/http/error_text.h"

#include <gtest/gtest.h>

namespace platform::http {
namespace {

TEST(ErrorTextTest, WritesTheStandardTextAsPlainTextThatIsNotSniffed) {
  struct Case {
    int status;
    std::string_view body;
  };
  const Case cases[] = {
      {404, "404 page not found\n"},
      {403, "403 Forbidden\n"},
      {500, "500 Internal Server Error\n"},
      {416, "416 Range Not Satisfiable\n"},
      {599, "599\n"},
  };
  for (const auto& c : cases) {
    ResponseWriter w;
    WriteErrorText(w, c.status);
    EXPECT_EQ(w.status(), c.status);
    EXPECT_EQ(w.body(), c.body);
    EXPECT_EQ(w.headers().Value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(w.headers().Value("X-Content-Type-Options"), "nosniff");
  }
}

}  // namespace
}  // namespace platform::http
