#include "views/render.h"

#include <gtest/gtest.h>

#include "platform/buffer_pool.h"
#include "platform/http/response.h"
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

TEST_F(RenderTest, APageReachesTheResponseWholeInOneWrite) {
  platform::http::ResponseWriter response;
  ResponseSink sink(response);
  RenderContext ctx;
  Component page = Page([](RenderContext&, Buffer& out) {
    out.Append("<body>");
    return platform::Result<>();
  });
  ASSERT_TRUE(page.Render(ctx, sink).has_value());
  EXPECT_EQ(response.body(), "[base1][nav1][base2]<body>[base3]");
  EXPECT_EQ(response.status(), 200);
  EXPECT_TRUE(response.headers().fields().empty());
}

TEST_F(RenderTest, AFailingRenderWritesNothingToTheResponse) {
  platform::http::ResponseWriter response;
  ResponseSink sink(response);
  RenderContext ctx;
  auto result = FailingPage().Render(ctx, sink);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "views: failed to find line 9 in /x");  // unchanged
  EXPECT_FALSE(response.written());
  EXPECT_EQ(response.body(), "");

  // The pooled buffer went back emptied: the next page does not inherit the half body.
  EXPECT_TRUE(platform::BufferPool::Shared().Take()->empty());
}

TEST_F(RenderTest, AFailingRenderIntoABufferStopsAtTheError) {
  RenderContext ctx;
  std::string bytes;
  Buffer out(bytes);
  ASSERT_FALSE(FailingPage().Render(ctx, out).has_value());
  EXPECT_EQ(bytes, "[base1][nav1][base2]<half a body");  // nothing after the error
}

TEST(RenderContextTest, LiteralPathIsBesideTheTemplateSource) {
  EXPECT_EQ(RenderContext("/root").LiteralPath("views/layouts/base"),
            "/root/views/layouts/base_literals.txt");
  EXPECT_EQ(RenderContext().LiteralPath("views/home/index"),
            std::string(SCOREKEEPER_TEST_LITERALS_ROOT) + "/views/home/index_literals.txt");
}

}  // namespace
}  // namespace views
