// A document asked again with the tag of the copy the client holds is
// answered 304 without a body; any other tag, or none, gets the document.

#include "routes/entity_tag.h"

#include <gtest/gtest.h>

namespace routes {
namespace {

using platform::http::Request;
using platform::http::Response;

Response Document() {
  Response w;
  w.set("Content-Type", "application/json");
  w.set("Cache-Control", "no-cache");
  w.set("Last-Answer", "2027-01-02T08:00:00Z");
  w.body() = R"({"players":[]})";
  return w;
}

TEST(EntityTag, TheSameBytesGiveTheSameTagAndOtherBytesAnother) {
  EXPECT_EQ(EntityTagOf("abc"), EntityTagOf("abc"));
  EXPECT_NE(EntityTagOf("abc"), EntityTagOf("abd"));
  EXPECT_EQ(EntityTagOf("").size(), 18u);  // 16 hex digits in quotes
}

TEST(EntityTag, IfNoneMatchNamingTheCurrentTagIsAnswered304) {
  const std::string tag = EntityTagOf(Document().body());
  struct Case {
    std::string if_none_match;  // empty: no header
    bool unchanged;
  };
  for (const Case& c :
       {Case{"", false}, Case{tag, true}, Case{"W/" + tag, true}, Case{"\"other\", " + tag, true},
        Case{"*", true}, Case{"\"other\"", false}, Case{tag.substr(1), false}}) {
    SCOPED_TRACE(c.if_none_match);
    Request r;
    r.method(boost::beast::http::verb::get);
    if (!c.if_none_match.empty()) r.set("If-None-Match", c.if_none_match);
    const Response w = AnswerUnlessUnchanged(r, Document());
    EXPECT_EQ(w["ETag"], tag);
    EXPECT_EQ(w.result_int(), c.unchanged ? 304 : 200);
    EXPECT_EQ(w.body().empty(), c.unchanged);
    // The 304 still says when the game server last answered.
    EXPECT_EQ(w["Last-Answer"], "2027-01-02T08:00:00Z");
    EXPECT_EQ(w.count("Content-Type") != 0, !c.unchanged);
  }
}

}  // namespace
}  // namespace routes
