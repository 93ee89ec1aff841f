#include "views/home/index.h"

#include "views/components/capture_card.h"
#include "views/layouts/base.h"

namespace views {

Component Index(std::vector<models::Capture> captures) {
  return Page(
      [captures = std::move(captures)](RenderContext& ctx, Buffer& out) -> platform::Result<> {
        for (const models::Capture& capture : captures) TRY(CaptureCard(capture).Render(ctx, out));
        return {};
      });
}

}  // namespace views
