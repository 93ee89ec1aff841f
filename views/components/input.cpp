#include "views/components/input.h"

#include "views/escape_html.h"
#include "views/literal_cache.h"

namespace views {

Component Input(InputProps props) {
  return Component([props = std::move(props)](RenderContext& ctx, Buffer& out,
                                              const Component&) -> platform::Result<> {
    const LiteralFile& literals = *TRY(ctx.Literals("views/components/input"));
    TRY(WriteLiteral(out, literals, 1));
    WriteText(out, props.Name);
    TRY(WriteLiteral(out, literals, 2));
    WriteText(out, props.Name);
    TRY(WriteLiteral(out, literals, 3));
    WriteText(out, props.Value);
    TRY(WriteLiteral(out, literals, 4));
    WriteText(out, props.Placeholder);
    TRY(WriteLiteral(out, literals, 5));
    if (props.Error.empty()) return {};
    TRY(WriteLiteral(out, literals, 6));
    WriteText(out, props.Error);
    return WriteLiteral(out, literals, 7);
  });
}

}  // namespace views
