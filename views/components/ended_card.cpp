#include "views/components/ended_card.h"

#include "views/escape_html.h"
#include "views/literal_cache.h"
#include "views/relative_time.h"
#include "views/sanitize_url.h"

namespace views {
namespace {

std::string MapCountText(int64_t count) {
  return std::to_string(count) + (count == 1 ? " map" : " maps");
}

}  // namespace

Component EndedCard(models::EndedCapture ended) {
  return Component([ended = std::move(ended)](RenderContext& ctx, Buffer& out,
                                              const Component&) -> platform::Result<> {
    const LiteralFile& literals = *TRY(ctx.Literals("views/components/ended_card"));
    const std::string path = "/captures/" + std::to_string(ended.Record.ID);
    TRY(WriteLiteral(out, literals, 1));
    WriteText(out, SanitizeUrl(path));
    TRY(WriteLiteral(out, literals, 2));
    WriteText(out, ended.Record.Name);
    TRY(WriteLiteral(out, literals, 3));
    WriteText(out, RelativeTime(ended.Record.Start).text());
    TRY(WriteLiteral(out, literals, 4));
    WriteText(out, ended.End.EndedAt ? "ended " + RelativeTimeText(*ended.End.EndedAt)
                                     : std::string("ended at an unknown time"));
    TRY(WriteLiteral(out, literals, 5));
    WriteText(out, MapCountText(ended.End.MapCount));
    TRY(WriteLiteral(out, literals, 6));
    if (ctx.viewer().SeesOperatorControls()) {
      TRY(WriteLiteral(out, literals, 7));
      WriteText(out, ended.Record.Name);
      TRY(WriteLiteral(out, literals, 8));
      WriteText(out, ended.Record.Name);
      TRY(WriteLiteral(out, literals, 9));
    }
    return WriteLiteral(out, literals, 10);
  });
}

}  // namespace views
