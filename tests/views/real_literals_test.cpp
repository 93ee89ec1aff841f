// Renders every page against the companion literal files of the source tree,
// so a typo in the markup (a broken escape, a lost slot, an unclosed tag)
// fails here rather than in front of a user.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "views/capture/capture.h"
#include "views/capture/capture_form.h"
#include "views/home/index.h"

namespace views {
namespace {

using platform::TimePoint;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

platform::Result<std::string> RenderReal(const Component& page) {
  RenderContext ctx(SCOREKEEPER_SOURCE_DIR);
  std::string bytes;
  Buffer out(bytes);
  TRY(page.Render(ctx, out));
  return bytes;
}

// Checks that every element opened is closed in order; returns the first
// mismatch, or the empty text when the tags nest.
std::string TagNestingProblem(std::string_view html) {
  static const std::set<std::string, std::less<>> kVoid = {"meta",  "link", "img",
                                                           "input", "br",   "hr"};
  std::vector<std::string> open;
  for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    const size_t end = html.find('>', at);
    if (end == std::string_view::npos) return "unterminated tag at " + std::to_string(at);
    std::string_view tag = html.substr(at + 1, end - at - 1);
    if (tag.starts_with('!')) continue;  // doctype
    const bool closing = tag.starts_with('/');
    if (closing) tag.remove_prefix(1);
    const std::string name(tag.substr(0, tag.find_first_of(" /")));
    if (closing) {
      if (open.empty() || open.back() != name) {
        return "</" + name + "> closes <" + (open.empty() ? "" : open.back()) + ">";
      }
      open.pop_back();
    } else if (!kVoid.contains(name) && !tag.ends_with('/')) {
      open.push_back(name);
    }
  }
  return open.empty() ? "" : "<" + open.back() + "> is never closed";
}

void ExpectWellFormedPage(const std::string& html) {
  EXPECT_THAT(html, StartsWith("<!doctype html>"));
  EXPECT_THAT(html, EndsWith("</html>"));
  EXPECT_THAT(html, HasSubstr("<meta name=\"viewport\" content=\"width=device-width, "
                              "initial-scale=1\">"));
  EXPECT_THAT(html, HasSubstr("<link rel=\"stylesheet\" href=\"/assets/style.css\">"));
  EXPECT_THAT(html, HasSubstr("href=\"/new/capture\""));
  EXPECT_THAT(html, HasSubstr("<script src=\"/assets/app.js\"></script>"));
  EXPECT_EQ(TagNestingProblem(html), "");
}

models::Capture SampleCapture(int64_t id, std::string name) {
  models::Capture capture;
  capture.ID = id;
  capture.Name = std::move(name);
  capture.Host = "game.example";
  capture.Port = "28960";
  // 270 s and a fraction: "5 minutes ago" wherever the clock is within its second.
  capture.Start = TimePoint::FromUnix(TimePoint::Now().seconds - 270);
  return capture;
}

TEST(RealLiteralsTest, HomePageWithCards) {
  auto html = RenderReal(Index({SampleCapture(7, "Cup <final>"), SampleCapture(8, "B")}));
  ASSERT_TRUE(html.has_value()) << html.error().message();
  ExpectWellFormedPage(*html);
  EXPECT_THAT(*html, HasSubstr("href=\"/captures/7\""));
  EXPECT_THAT(*html, HasSubstr("data-delete-path=\"/captures/7\""));
  EXPECT_THAT(*html, HasSubstr(">Cup &lt;final&gt;<"));
  EXPECT_THAT(*html, HasSubstr("5 minutes ago"));
}

TEST(RealLiteralsTest, EmptyHomePage) {
  auto html = RenderReal(Index({}));
  ASSERT_TRUE(html.has_value()) << html.error().message();
  ExpectWellFormedPage(*html);
  EXPECT_THAT(*html, HasSubstr("<main id=\"main\" class=\"page\"></main>"));  // main:empty
}

TEST(RealLiteralsTest, CapturePageWithScores) {
  models::Capture capture = SampleCapture(7, "Cup");
  for (const char* map : {"mp_crash", "mp_strike"}) {
    models::MapScore score;
    score.Map = map;
    score.StartTime = TimePoint::FromUnix(TimePoint::Now().seconds - 60);
    score.ScoreList = {{"Alice", 0, 10, 40}, {"<Bob>", 0, -3, 60}};
    capture.MapScores.push_back(score);
  }
  auto html = RenderReal(Capture(capture));
  ASSERT_TRUE(html.has_value()) << html.error().message();
  ExpectWellFormedPage(*html);
  EXPECT_THAT(*html, HasSubstr("<table"));
  EXPECT_THAT(*html, HasSubstr(">mp_strike<"));
  EXPECT_THAT(*html, HasSubstr(">&lt;Bob&gt;<"));
  EXPECT_THAT(*html, HasSubstr(">-6<"));
  EXPECT_THAT(*html, HasSubstr("game.example"));
  EXPECT_THAT(*html, HasSubstr("id=\"live-scores\""));
}

TEST(RealLiteralsTest, CaptureFormWithValuesAndErrors) {
  auto html = RenderReal(CaptureForm({"host.example", "28960", "\"q\""},
                                     {{"name",
                                       "Name needs to be between 5 and 50 characters "
                                       "long"},
                                      {"port", "Port <needs> to be set"}}));
  ASSERT_TRUE(html.has_value()) << html.error().message();
  ExpectWellFormedPage(*html);
  EXPECT_THAT(*html, HasSubstr("<form"));
  EXPECT_THAT(*html, HasSubstr("action=\"/new/capture\""));
  for (const char* field : {"name", "host", "port", "end_after_maps"}) {
    EXPECT_THAT(*html, HasSubstr("name=\"" + std::string(field) + "\""));
    EXPECT_THAT(*html, HasSubstr("for=\"field-" + std::string(field) + "\""));
    EXPECT_THAT(*html, HasSubstr("id=\"field-" + std::string(field) + "\""));
  }
  EXPECT_THAT(*html, HasSubstr("value=\"&#34;q&#34;\""));
  EXPECT_THAT(*html, HasSubstr("value=\"host.example\""));
  EXPECT_THAT(*html, HasSubstr("placeholder=\"Host-Address of the capture\""));
  EXPECT_THAT(*html, HasSubstr("Port &lt;needs&gt; to be set"));
}

}  // namespace
}  // namespace views
