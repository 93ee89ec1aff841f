#include "views/components/ended_list.h"

#include "views/components/ended_card.h"
#include "views/literal_cache.h"

namespace views {

Component EndedList(std::vector<models::EndedCapture> ended) {
  return Component([ended = std::move(ended)](RenderContext& ctx, Buffer& out,
                                              const Component&) -> platform::Result<> {
    const LiteralFile& literals = *TRY(ctx.Literals("views/components/ended_list"));
    TRY(WriteLiteral(out, literals, 1));
    for (const models::EndedCapture& capture : ended) TRY(EndedCard(capture).Render(ctx, out));
    return WriteLiteral(out, literals, 2);
  });
}

}  // namespace views
