#include "views/layouts/base.h"

#include "views/components/navbar.h"
#include "views/literal_cache.h"

namespace views {

Component Base() {
  return Component(
      [](RenderContext& ctx, Buffer& out, const Component& children) -> platform::Result<> {
        const LiteralFile& literals = *TRY(ctx.Literals("views/layouts/base"));
        TRY(WriteLiteral(out, literals, 1));
        TRY(Nagivation().Render(ctx, out));
        TRY(WriteLiteral(out, literals, 2));
        TRY(children.Render(ctx, out));
        TRY(WriteLiteral(out, literals, 3));
        if (ctx.viewer().SeesOperatorControls()) TRY(WriteLiteral(out, literals, 4));
        return WriteLiteral(out, literals, 5);
      });
}

Component Page(PageBody body) {
  return Component([body = std::move(body)](RenderContext& ctx, Buffer& out, const Component&) {
    // Base takes the children on entry and renders them before it returns, so
    // they never outlive `body`.
    ctx.SetChildren(Component(
        [&body](RenderContext& ctx, Buffer& out, const Component&) { return body(ctx, out); }));
    return Base().Render(ctx, out);
  });
}

}  // namespace views
