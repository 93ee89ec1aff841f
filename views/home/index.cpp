#include "views/home/index.h"

#include "views/components/capture_card.h"
#include "views/components/ended_list.h"
#include "views/layouts/base.h"
#include "views/literal_cache.h"

namespace views {

Component Index(std::vector<models::Capture> captures, std::vector<models::EndedCapture> ended) {
  return Page([captures = std::move(captures), ended = std::move(ended)](
                  RenderContext& ctx, Buffer& out) -> platform::Result<> {
    if (!captures.empty()) {
      const LiteralFile& literals = *TRY(ctx.Literals("views/home/index"));
      TRY(WriteLiteral(out, literals, 1));
    }
    for (const models::Capture& capture : captures) TRY(CaptureCard(capture).Render(ctx, out));
    if (ended.empty()) return {};
    return EndedList(ended).Render(ctx, out);
  });
}

}  // namespace views
