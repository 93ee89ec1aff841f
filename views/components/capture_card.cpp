#include "views/components/capture_card.h"

#include "views/escape_html.h"
#include "views/literal_cache.h"
#include "views/relative_time.h"
#include "views/sanitize_url.h"

namespace views {

Component CaptureCard(models::Capture capture) {
  return Component([capture = std::move(capture)](RenderContext& ctx, Buffer& out,
                                                  const Component&) -> platform::Result<> {
    const LiteralFile& literals = *TRY(ctx.Literals("views/components/capture_card"));
    const std::string path = "/captures/" + std::to_string(capture.ID);
    TRY(WriteLiteral(out, literals, 1));
    WriteText(out, SanitizeUrl(path));
    TRY(WriteLiteral(out, literals, 2));
    WriteText(out, capture.Name);
    TRY(WriteLiteral(out, literals, 3));
    WriteText(out, RelativeTime(capture.Start).text());
    TRY(WriteLiteral(out, literals, 4));
    if (ctx.viewer().SeesOperatorControls()) {
      TRY(WriteLiteral(out, literals, 5));
      WriteText(out, capture.Name);
      TRY(WriteLiteral(out, literals, 6));
      WriteText(out, capture.Name);
      TRY(WriteLiteral(out, literals, 7));
      WriteText(out, path);
      TRY(WriteLiteral(out, literals, 8));
    }
    return WriteLiteral(out, literals, 9);
  });
}

}  // namespace views
