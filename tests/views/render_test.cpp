#include "views/render.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <new>

#include "platform/http/response.h"
#include "tests/support/temp_dir.h"
#include "tests/views/marker_literals.h"
#include "views/layouts/base.h"

namespace views {
namespace {

using RenderTest = testing::MarkerLiteralsTest;

// A page whose body writes some markup and then fails, as a missing literal would.
Component FailingPage() {
  return Page([](RenderContext&, Buffer& out) -> platform::Result<> {
    out.Append("<half a body");
    return platform::Fail(platform::Error::Other("views: failed to find line 9 in /x"));
  });
}

TEST_F(RenderTest, APageReachesTheResponseWhole) {
  platform::http::Response response;
  ResponseSink sink(response, 4096);
  RenderContext ctx(testing::kMarkerRoot);
  Component page = Page([](RenderContext&, Buffer& out) {
    out.Append("<body>");
    return platform::Result<>();
  });
  ASSERT_TRUE(page.Render(ctx, sink).has_value());
  EXPECT_EQ(response.body(), "[base1][nav1][nav2][nav6][base2]<body>[base3][base4][base5]");
  EXPECT_EQ(response.result_int(), 200);
  EXPECT_EQ(response.begin(), response.end());
}

TEST_F(RenderTest, AFailingRenderLeavesTheResponseAsItWas) {
  RenderContext ctx(testing::kMarkerRoot);
  platform::http::Response response;
  ResponseSink sink(response);
  auto result = FailingPage().Render(ctx, sink);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "views: failed to find line 9 in /x");  // unchanged
  EXPECT_EQ(response.result_int(), 200);
  EXPECT_EQ(response.body(), "");

  // A status the handler set stays, and the half page is cut off whatever
  // the body held before.
  platform::http::Response answered;
  answered.result(401);
  answered.body() = "before";
  ResponseSink answered_sink(answered);
  ASSERT_FALSE(FailingPage().Render(ctx, answered_sink).has_value());
  EXPECT_EQ(answered.result_int(), 401);
  EXPECT_EQ(answered.body(), "before");

  // A render that throws (a failed allocation) leaves nothing behind either,
  // so that the handler's error text is all the response says.
  const Component throwing = Page([](RenderContext&, Buffer& out) -> platform::Result<> {
    out.Append("<half a body");
    throw std::bad_alloc();
  });
  EXPECT_THROW((void)throwing.Render(ctx, sink), std::bad_alloc);
  EXPECT_EQ(response.result_int(), 200);
  EXPECT_EQ(response.body(), "");
}

TEST_F(RenderTest, AFailingRenderIntoABufferStopsAtTheError) {
  RenderContext ctx(testing::kMarkerRoot);
  std::string bytes;
  Buffer out(bytes);
  ASSERT_FALSE(FailingPage().Render(ctx, out).has_value());
  EXPECT_EQ(bytes, "[base1][nav1][nav2][nav6][base2]<half a body");  // nothing after the error
}

TEST(RenderContextTest, LiteralPathIsBesideTheTemplateSourceUnderTheRoot) {
  EXPECT_EQ(RenderContext("/root").LiteralPath("views/layouts/base"),
            "/root/views/layouts/base_literals.txt");

  // A context made without a root takes the program's.
  SetProgramLiteralsRoot("/installed/share/scorekeeper");
  EXPECT_EQ(RenderContext().LiteralPath("views/home/index"),
            "/installed/share/scorekeeper/views/home/index_literals.txt");
  EXPECT_EQ(RenderContext("/root").LiteralPath("views/home/index"),
            "/root/views/home/index_literals.txt");
}

// One page sees one version of each literal file; the next page sees a change
// or a deletion made in between.
TEST(RenderContextTest, EachPageLooksUpItsFilesOnceAndTheNextPageSeesChanges) {
  testing_support::TempDir root;
  std::filesystem::create_directories(root.path() / "views");
  const auto file = root.path() / "views/part_literals.txt";
  auto write = [&](const std::string& content, int64_t unix_seconds) {
    root.WriteFile("views/part_literals.txt", content);
    std::filesystem::last_write_time(
        file, std::filesystem::file_time_type::clock::from_sys(
                  std::chrono::sys_seconds(std::chrono::seconds(unix_seconds))));
  };
  // A clock long after every write, so no lookup trusts a young entry.
  LiteralCache cache([] { return platform::TimePoint::FromUnix(2'000'000'000); });
  auto slot = [](RenderContext& page) -> std::string {
    auto literals = page.Literals("views/part");
    if (!literals) return "error: " + literals.error().message();
    std::string out;
    return (*literals)->AppendSlot(out, 1) ? out : "error";
  };

  write("old", 1'700'000'000);
  RenderContext first(root.path().string(), cache);
  ASSERT_EQ(slot(first), "old");
  write("new", 1'700'000'001);
  EXPECT_EQ(slot(first), "old");  // the page goes on with the version it began with

  RenderContext second(root.path().string(), cache);
  EXPECT_EQ(slot(second), "new");
  std::filesystem::remove(file);
  EXPECT_EQ(slot(second), "new");

  RenderContext third(root.path().string(), cache);
  EXPECT_EQ(slot(third), "error: views: failed to cache strings: views: failed to stat " +
                             file.string() + ": No such file or directory");
}

}  // namespace
}  // namespace views
