#include "views/layouts/base.h"

#include <gtest/gtest.h>

#include "tests/views/marker_literals.h"
#include "views/components/navbar.h"

namespace views {
namespace {

using BaseTest = testing::MarkerLiteralsTest;

// A component that writes `text` as it is.
Component Text(std::string text) {
  return Component([text = std::move(text)](RenderContext&, Buffer& out, const Component&) {
    out.Append(text);
    return platform::Result<>();
  });
}

TEST_F(BaseTest, WithoutChildrenWritesNothingBetweenSlots2And3) {
  EXPECT_EQ(Rendered(Base()), "[base1][nav1][nav2][nav6][base2][base3][base4][base5]");
}

TEST_F(BaseTest, PlacesTheChildrenAfterSlot2) {
  RenderContext ctx(testing::kMarkerRoot);
  std::string bytes;
  Buffer out(bytes);
  ctx.SetChildren(Text("<body>"));
  ASSERT_TRUE(Base().Render(ctx, out).has_value());
  EXPECT_EQ(bytes, "[base1][nav1][nav2][nav6][base2]<body>[base3][base4][base5]");

  // Base took the children: rendering it again shows no body.
  bytes.clear();
  ASSERT_TRUE(Base().Render(ctx, out).has_value());
  EXPECT_EQ(bytes, "[base1][nav1][nav2][nav6][base2][base3][base4][base5]");
}

TEST_F(BaseTest, ComponentsOtherThanBaseDropTheChildrenTheyTake) {
  RenderContext ctx(testing::kMarkerRoot);
  std::string bytes;
  Buffer out(bytes);
  ctx.SetChildren(Text("<lost>"));
  ASSERT_TRUE(Nagivation().Render(ctx, out).has_value());
  ASSERT_TRUE(Base().Render(ctx, out).has_value());
  EXPECT_EQ(bytes, "[nav1][nav2][nav6][base1][nav1][nav2][nav6][base2][base3][base4][base5]");
}

TEST_F(BaseTest, APageRendersItsBodyInsideBase) {
  Component page = Page([](RenderContext& ctx, Buffer& out) -> platform::Result<> {
    out.Append("<body>");
    TRY(Nagivation().Render(ctx, out));  // nested components see no children
    return {};
  });
  EXPECT_EQ(Rendered(page),
            "[base1][nav1][nav2][nav6][base2]<body>[nav1][nav2][nav6][base3][base4][base5]");

  // Children set before the page are taken by the page itself, never shown.
  RenderContext ctx(testing::kMarkerRoot);
  std::string bytes;
  Buffer out(bytes);
  ctx.SetChildren(Text("<stale>"));
  ASSERT_TRUE(page.Render(ctx, out).has_value());
  EXPECT_EQ(bytes, "[base1][nav1][nav2][nav6][base2]<body>[nav1][nav2][nav6][base3][base4][base5]");
}

}  // namespace
}  // namespace views
