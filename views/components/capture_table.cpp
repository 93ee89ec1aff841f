#include "views/components/capture_table.h"

#include "views/escape_html.h"
#include "views/literal_cache.h"

namespace views {

Component CaptureTable(models::ResultTable table) {
  return Component([table = std::move(table)](RenderContext& ctx, Buffer& out,
                                              const Component&) -> platform::Result<> {
    const LiteralFile& literals = *TRY(ctx.Literals("views/components/capture_table"));
    TRY(WriteLiteral(out, literals, 1));
    for (const models::ResultTableHeader& header : table.Header) {
      TRY(WriteLiteral(out, literals, 2));
      WriteText(out, header.Title);
      TRY(WriteLiteral(out, literals, 3));
      WriteText(out, header.Subtitle);
      TRY(WriteLiteral(out, literals, 4));
    }
    TRY(WriteLiteral(out, literals, 5));
    for (const models::ResultTableRow& row : table.Rows) {
      TRY(WriteLiteral(out, literals, 6));
      WriteText(out, row.Name);
      TRY(WriteLiteral(out, literals, 7));
      WriteInteger(out, row.Total);
      TRY(WriteLiteral(out, literals, 8));
      for (int64_t score : row.Individual) {
        TRY(WriteLiteral(out, literals, 9));
        WriteInteger(out, score);
        TRY(WriteLiteral(out, literals, 10));
      }
      TRY(WriteLiteral(out, literals, 11));
    }
    return WriteLiteral(out, literals, 12);
  });
}

}  // namespace views
