// Requests from other sites' pages against the real binary over HTTP, and
// the headers its pages carry.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "routes/routes.h"
#include "tests/integration/app_with_game_server.h"

namespace integration {
namespace {

constexpr std::string_view kForm = "application/x-www-form-urlencoded";

class CrossSiteRequestsTest : public AppWithGameServerTest {
 protected:
  std::string ValidForm() const {
    return "host=" + game_->host() + "&port=" + std::to_string(game_->port()) +
           "&name=cross-site+test";
  }

  std::string SameOrigin() const { return "http://" + LoopbackAddress(app_.port()); }
};

TEST_F(CrossSiteRequestsTest, StateChangesFromOtherSitesAreRefused) {
  const std::string other_port = "http://127.0.0.1:" + std::to_string(app_.port() + 1);
  const HeaderList refused[] = {
      {{"Sec-Fetch-Site", "cross-site"}},
      {{"Sec-Fetch-Site", "same-site"}},
      {{"Origin", "http://evil.example"}},
      {{"Origin", other_port}},
      {{"Origin", "null"}},
  };
  for (const HeaderList& headers : refused) {
    SCOPED_TRACE(::testing::PrintToString(headers));
    HeaderList post = headers;
    post.emplace_back("Content-Type", kForm);
    RawResponse created = app_.Send("POST", "/new/capture", post, ValidForm());
    EXPECT_EQ(created.status, 403);
    EXPECT_EQ(created.body, "403 Forbidden\n");
    EXPECT_EQ(app_.Get("/captures/1").status, 404);  // nothing was stored
  }

  ASSERT_EQ(app_.PostForm("/new/capture", ValidForm()).status, 303);
  for (const HeaderList& headers : refused) {
    SCOPED_TRACE(::testing::PrintToString(headers));
    RawResponse deleted = app_.Send("DELETE", "/captures/1", headers);
    EXPECT_EQ(deleted.status, 403);
    EXPECT_EQ(deleted.body, "403 Forbidden\n");
    EXPECT_EQ(app_.Get("/captures/1").status, 200);  // still there
  }
}

TEST_F(CrossSiteRequestsTest, TheServersOwnPagesAndScriptsPassAsBefore) {
  const std::string same_origin = SameOrigin();
  const HeaderList passed[] = {
      {},
      {{"Sec-Fetch-Site", "same-origin"}},
      {{"Sec-Fetch-Site", "none"}},
      {{"Sec-Fetch-Site", "same-origin"}, {"Origin", "http://evil.example"}},
      {{"Origin", same_origin}},
  };
  for (const HeaderList& headers : passed) {
    SCOPED_TRACE(::testing::PrintToString(headers));
    // An empty form reaches the handler, which shows the form again.
    HeaderList post = headers;
    post.emplace_back("Content-Type", kForm);
    RawResponse form = app_.Send("POST", "/new/capture", post, "name=");
    EXPECT_EQ(form.status, 200);
    EXPECT_NE(form.body.find("Host needs to be set"), std::string::npos);
    // Deleting a capture that does not exist redirects home.
    EXPECT_EQ(app_.Send("DELETE", "/captures/99", headers).status, 303);
  }
}

TEST_F(CrossSiteRequestsTest, PagesCarryTheirSecurityHeaders) {
  ASSERT_EQ(app_.PostForm("/new/capture", ValidForm()).status, 303);
  for (std::string_view page : {"/", "/new/capture", "/captures/1"}) {
    SCOPED_TRACE(page);
    RawResponse response = app_.Get(page);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers.Value("Content-Security-Policy"), routes::kPagePolicy);
    EXPECT_EQ(response.headers.Value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(response.headers.Value("X-Frame-Options"), "DENY");
    EXPECT_EQ(response.headers.Value("Referrer-Policy"), "same-origin");
    // The whole head, in its order: a page's type goes out as the sniffing of
    // an unlabelled body would name it, after the security headers.
    // A capture's page, which its readers keep open, also carries its ETag.
    std::vector<std::string> names;
    for (const auto& [name, value] : response.headers.fields()) names.push_back(name);
    std::vector<std::string> expected = {"Content-Security-Policy", "X-Content-Type-Options",
                                         "X-Frame-Options", "Referrer-Policy", "Content-Type"};
    if (page == "/captures/1") expected.push_back("ETag");
    expected.insert(expected.end(), {"Date", "Content-Length"});
    EXPECT_EQ(names, expected);
    EXPECT_EQ(response.headers.Value("Content-Type"), "text/html; charset=utf-8");
  }
}

}  // namespace
}  // namespace integration
