#include "views/components/navbar.h"

#include "views/literal_cache.h"

namespace views {

Component Nagivation() {
  return Component([](RenderContext& ctx, Buffer& out, const Component&) -> platform::Result<> {
    return WriteLiteral(out, *TRY(ctx.Literals("views/components/navbar")), 1);
  });
}

}  // namespace views
