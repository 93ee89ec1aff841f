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
    Response w;
    WriteErrorText(w, c.status);
    EXPECT_EQ(w.result_int(), c.status);
    EXPECT_EQ(w.body(), c.body);
    EXPECT_EQ(w["Content-Type"], "text/plain; charset=utf-8");
    EXPECT_EQ(w["X-Content-Type-Options"], "nosniff");
  }
}

// The phrases of the statuses that the server and its handlers send, 413's
// current name, and none for a status without one.
TEST(ErrorTextTest, ReasonPhrasesOfTheStatusesSent) {
  struct Case {
    int status;
    std::string_view reason;
  };
  const Case cases[] = {
      {200, "OK"},
      {206, "Partial Content"},
      {301, "Moved Permanently"},
      {303, "See Other"},
      {304, "Not Modified"},
      {400, "Bad Request"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {412, "Precondition Failed"},
      {416, "Range Not Satisfiable"},
      {431, "Request Header Fields Too Large"},
      {500, "Internal Server Error"},
      {413, "Content Too Large"},
      {599, ""},
      {-1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReasonPhrase(c.status), c.reason) << c.status;
}

}  // namespace
}  // namespace platform::http
