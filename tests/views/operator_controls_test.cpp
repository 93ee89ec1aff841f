// Which operator controls each component writes for each kind of viewer.

#include <gtest/gtest.h>

#include "tests/views/marker_literals.h"
#include "views/capture/capture.h"
#include "views/components/capture_card.h"
#include "views/components/ended_card.h"
#include "views/components/navbar.h"
#include "views/layouts/base.h"

namespace views {
namespace {

using OperatorControlsTest = testing::MarkerLiteralsTest;
using Role = Viewer::Role;

std::string RenderedFor(const Viewer& viewer, const Component& component) {
  RenderContext ctx(testing::kMarkerRoot);
  ctx.SetViewer(viewer);
  std::string bytes;
  Buffer out(bytes);
  auto result = component.Render(ctx, out);
  EXPECT_TRUE(result.has_value()) << result.error().message();
  return bytes;
}

models::Capture CaptureSeven() {
  models::Capture capture;
  capture.ID = 7;
  capture.Name = "Seven";
  capture.Start = platform::TimePoint::Now();
  return capture;
}

TEST_F(OperatorControlsTest, OnlyAVisitorMissesThemAndOnlyAVisitorSeesSignIn) {
  struct Case {
    Viewer viewer;
    const char* nav;
    const char* base_end;
    const char* card_end;
    const char* capture_page_end;  // from the port on
    const char* ended_card_end;
  };
  const Case cases[] = {
      {{Role::kAnyone, "/"},
       "[nav1][nav2][nav6]",
       "[base3][base4][base5]",
       "[card4][card5]Seven[card6]Seven[card7]/captures/7[card8][card9]",
       "[capture4][capture5][capture6]",
       "[ended6][ended7]Seven[ended8]Seven[ended9][ended10]"},
      {{Role::kOperator, "/"},
       "[nav1][nav2][nav5][nav6]",
       "[base3][base4][base5]",
       "[card4][card5]Seven[card6]Seven[card7]/captures/7[card8][card9]",
       "[capture4][capture5][capture6]",
       "[ended6][ended7]Seven[ended8]Seven[ended9][ended10]"},
      {{Role::kVisitor, "/captures/7?a=b&c"},
       "[nav1][nav3]/captures/7%3Fa%3Db%26c[nav4][nav6]",
       "[base3][base5]",
       "[card4][card9]",
       "[capture4][capture6]",
       "[ended6][ended10]"},
      {{Role::kVisitor, "/\"<x>"},
       "[nav1][nav3]/%22%3Cx%3E[nav4][nav6]",
       "[base3][base5]",
       "[card4][card9]",
       "[capture4][capture6]",
       "[ended6][ended10]"},
  };
  for (const Case& c : cases) {
    const std::string name =
        "role " + std::to_string(static_cast<int>(c.viewer.role)) + " at " + c.viewer.page_path;
    EXPECT_EQ(RenderedFor(c.viewer, Nagivation()), c.nav) << name;
    EXPECT_EQ(RenderedFor(c.viewer, Base()),
              "[base1]" + std::string(c.nav) + "[base2]" + c.base_end)
        << name;
    const std::string card = RenderedFor(c.viewer, CaptureCard(CaptureSeven()));
    EXPECT_TRUE(card.ends_with(c.card_end)) << name << ": " << card;
    const std::string page = RenderedFor(c.viewer, Capture(CaptureSeven()));
    EXPECT_NE(page.find(c.capture_page_end), std::string::npos) << name << ": " << page;
    const std::string ended =
        RenderedFor(c.viewer, EndedCard({.Record = CaptureSeven(), .End = {.Active = false}}));
    EXPECT_TRUE(ended.ends_with(c.ended_card_end)) << name << ": " << ended;
  }
}

}  // namespace
}  // namespace views
