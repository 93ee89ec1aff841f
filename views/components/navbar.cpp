#include "views/components/navbar.h"

#include "platform/url_escape.h"
#include "views/escape_html.h"
#include "views/literal_cache.h"

namespace views {

Component Nagivation() {
  return Component([](RenderContext& ctx, Buffer& out, const Component&) -> platform::Result<> {
    const LiteralFile& literals = *TRY(ctx.Literals("views/components/navbar"));
    const Viewer& viewer = ctx.viewer();
    TRY(WriteLiteral(out, literals, 1));
    if (viewer.SeesOperatorControls()) TRY(WriteLiteral(out, literals, 2));
    if (viewer.role == Viewer::Role::kVisitor) {
      TRY(WriteLiteral(out, literals, 3));
      WriteText(out, platform::EscapeQueryComponent(viewer.page_path));
      TRY(WriteLiteral(out, literals, 4));
    } else if (viewer.role == Viewer::Role::kOperator) {
      TRY(WriteLiteral(out, literals, 5));
    }
    return WriteLiteral(out, literals, 6);
  });
}

}  // namespace views
