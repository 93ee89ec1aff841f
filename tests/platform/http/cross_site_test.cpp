#include "platform/http/cross_site.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/serve_now.h"

namespace platform::http {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

Request WithFields(const Fields& fields) {
  Request r;
  for (const auto& [name, value] : fields) r.insert(name, value);
  return r;
}

TEST(CrossSiteTest, TellsOtherSitesPagesFromTheServersOwnAndFromScripts) {
  struct Case {
    Fields fields;
    bool cross_site;
  };
  const Case cases[] = {
      {{}, false},
      {{{"Host", "127.0.0.1:8080"}}, false},
      {{{"Sec-Fetch-Site", "same-origin"}}, false},
      {{{"Sec-Fetch-Site", "none"}}, false},
      {{{"Sec-Fetch-Site", "same-site"}}, true},
      {{{"Sec-Fetch-Site", "cross-site"}}, true},
      {{{"Sec-Fetch-Site", ""}}, true},
      // Sec-Fetch-Site, where present, decides.
      {{{"Sec-Fetch-Site", "same-origin"}, {"Origin", "http://evil.example"}}, false},
      {{{"Sec-Fetch-Site", "cross-site"},
        {"Origin", "http://127.0.0.1:8080"},
        {"Host", "127.0.0.1:8080"}},
       true},
      {{{"Origin", "http://127.0.0.1:8080"}, {"Host", "127.0.0.1:8080"}}, false},
      {{{"Origin", "http://LOCALHOST:8080"}, {"Host", "localhost:8080"}}, false},
      {{{"Origin", "http://[::1]:8080"}, {"Host", "[::1]:8080"}}, false},
      {{{"Origin", "http://scores.example"}, {"Host", "scores.example:80"}}, false},
      {{{"Origin", "https://scores.example"}, {"Host", "scores.example"}}, false},
      {{{"Origin", "http://evil.example"}, {"Host", "127.0.0.1:8080"}}, true},
      {{{"Origin", "http://127.0.0.1:9090"}, {"Host", "127.0.0.1:8080"}}, true},
      {{{"Origin", "https://scores.example"}, {"Host", "scores.example:80"}}, true},
      {{{"Origin", "null"}, {"Host", "127.0.0.1:8080"}}, true},
      {{{"Origin", "http://127.0.0.1:8080"}}, true},
      {{{"Origin", "http://"}, {"Host", ""}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.fields));
    EXPECT_EQ(IsCrossSite(WithFields(c.fields), AllowedHosts()), c.cross_site);
  }
}

TEST(CrossSiteTest, AnOriginOnTheAllowedNamesIsThisSiteWhateverTheHost) {
  // A reverse proxy that sends its upstream's address as Host, for a page
  // the browser loaded from the proxy's public name.
  const AllowedHosts allowed = AllowedHosts::FromSetting("scores.example.org");
  struct Case {
    std::string origin;
    bool cross_site;
  };
  const Case cases[] = {
      {"https://scores.example.org", false},
      {"http://SCORES.example.org.:8443", false},
      {"https://scores.example.org.evil.example", true},
      {"https://evil.example", true},
      {"null", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    EXPECT_EQ(IsCrossSite(WithFields({{"Origin", c.origin}, {"Host", "127.0.0.1:8080"}}), allowed),
              c.cross_site);
  }
  // The machine's own names, which need no setting, are not taken for the site.
  EXPECT_TRUE(IsCrossSite(
      WithFields({{"Origin", "http://localhost:3000"}, {"Host", "127.0.0.1:8080"}}), allowed));
}

TEST(CrossSiteTest, RefusedRequestsNeverReachTheHandler) {
  int calls = 0;
  Handler guarded = RefuseCrossSite(AnswerAtOnce([&](Response& w, Request&) {
                                      ++calls;
                                      w.result(303);
                                    }),
                                    AllowedHosts());
  Request cross_site = WithFields({{"Sec-Fetch-Site", "cross-site"}});
  Response refused = testing_support::ServeNow(guarded, cross_site);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(refused.result_int(), 403);
  EXPECT_EQ(refused.body(), "403 Forbidden\n");

  Request plain;
  Response passed = testing_support::ServeNow(guarded, plain);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(passed.result_int(), 303);
}

}  // namespace
}  // namespace platform::http
