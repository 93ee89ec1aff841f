#include "views/components/capture_table.h"

#include "views/escape_html.h"
#include "views/literal_cache.h"

namespace views {

Component CaptureTable(models::ResultTable table, std::optional<int64_t> controls_for) {
  return Component([table = std::move(table), controls_for](
                       RenderContext& ctx, Buffer& out, const Component&) -> platform::Result<> {
    const LiteralFile& literals = *TRY(ctx.Literals("views/components/capture_table"));
    TRY(WriteLiteral(out, literals, 1));
    for (const models::ResultTableHeader& header : table.Header) {
      TRY(WriteLiteral(out, literals, 2));
      if (header.Excluded) TRY(WriteLiteral(out, literals, 3));
      TRY(WriteLiteral(out, literals, 4));
      WriteText(out, header.Title);
      TRY(WriteLiteral(out, literals, 5));
      if (!header.GameType.empty()) {
        TRY(WriteLiteral(out, literals, 6));
        WriteText(out, header.GameType);
        TRY(WriteLiteral(out, literals, 7));
      }
      TRY(WriteLiteral(out, literals, 8));
      WriteText(out, header.Subtitle);
      TRY(WriteLiteral(out, literals, 9));
      if (header.Excluded) TRY(WriteLiteral(out, literals, 10));
      if (controls_for && header.MapScoreID != 0) {
        TRY(WriteLiteral(out, literals, 11));
        WriteInteger(out, *controls_for);
        TRY(WriteLiteral(out, literals, 12));
        WriteInteger(out, header.MapScoreID);
        TRY(WriteLiteral(out, literals, header.Excluded ? 14 : 13));
      }
      TRY(WriteLiteral(out, literals, 15));
    }
    TRY(WriteLiteral(out, literals, 16));
    int64_t rank = 0;
    for (size_t i = 0; i < table.Rows.size(); ++i) {
      const models::ResultTableRow& row = table.Rows[i];
      // Players of one total share the better rank: 1, 2, 2, 4.
      if (i == 0 || row.Total != table.Rows[i - 1].Total) rank = static_cast<int64_t>(i) + 1;
      TRY(WriteLiteral(out, literals, 17));
      WriteInteger(out, rank);
      TRY(WriteLiteral(out, literals, 18));
      WriteText(out, row.Name);
      TRY(WriteLiteral(out, literals, 19));
      WriteInteger(out, row.Total);
      TRY(WriteLiteral(out, literals, 20));
      for (size_t k = 0; k < row.Individual.size(); ++k) {
        // Map k is header entry k + 2, after the name and the total.
        const bool left_out = k + 2 < table.Header.size() && table.Header[k + 2].Excluded;
        TRY(WriteLiteral(out, literals, left_out ? 22 : 21));
        WriteInteger(out, row.Individual[k]);
        TRY(WriteLiteral(out, literals, 23));
      }
      TRY(WriteLiteral(out, literals, 24));
    }
    return WriteLiteral(out, literals, 25);
  });
}

}  // namespace views
