#include "platform/http/strip_prefix.h"

#include <gtest/gtest.h>

#include "tests/support/serve_now.h"

namespace platform::http {
namespace {

TEST(StripPrefixTest, PassesOnlyPathsWhoseBothFormsHaveThePrefix) {
  struct Case {
    std::string_view path;
    std::string_view raw_path;
    std::string_view want;  // what the inner handler saw, or the 404 text
  };
  const Case cases[] = {
      {"/assets/", "", "path= raw="},
      {"/assets/site.css", "", "path=site.css raw="},
      {"/assets/x", "/assets/%78", "path=x raw=%78"},
      {"/assets", "", "404 page not found\n"},
      {"/asset/x", "", "404 page not found\n"},
      {"/", "", "404 page not found\n"},
      // The decoded path has the prefix but the client's escaped form does not.
      {"/assets/x", "/%61ssets/x", "404 page not found\n"},
  };
  Handler inner = AnswerAtOnce([](Response& w, Request& req) {
    w.body().append("path=" + req.path + " raw=" + req.raw_path);
  });
  Handler handler = StripPrefix("/assets/", inner);
  for (const auto& c : cases) {
    Request req;
    req.method_string("GET");
    req.path = c.path;
    req.raw_path = c.raw_path;
    EXPECT_EQ(testing_support::ServeNow(handler, req).body(), c.want)
        << c.path << " " << c.raw_path;
    EXPECT_EQ(req.path, c.path) << "restored";
    EXPECT_EQ(req.raw_path, c.raw_path) << "restored";
  }
}

}  // namespace
}  // namespace platform::http
