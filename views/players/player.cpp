/*
 * Renders a player's page in the order of its literal slots: the heading and totals use 1 to 8,
 * WriteChart 9 to 18, WriteCaptures 19 to 32 and WriteMapsAndNames 33 to 41. The helpers share one
 * output buffer and one literal file, so their calls must stay in that order. The first error ends
 * the rendering and is passed up through TRY.
 */
#include "views/players/player.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "views/escape_html.h"
#include "views/html_date_time.h"
#include "views/layouts/base.h"
#include "views/literal_cache.h"
#include "views/players/coloured_name.h"
#include "views/relative_time.h"

namespace views {
namespace {

// The chart's drawing box: a bar every kBarStep units, kChartHeight units high.
constexpr int64_t kBarStep = 10;
constexpr double kChartHeight = 110;
// The space above the tallest bar. With kChartHeight it puts the bars' range between y = 5 and y =
// 115.
constexpr double kChartTop = 5;

std::string Decimal(double value) { return fmt::format("{:.1f}", value); }

// "2024-06-03 21:54 UTC" for the text of a bar.
platform::Result<std::string> MinuteText(platform::TimePoint t) {
  // The first 16 characters reach from the year to the minutes, so this relies on HtmlDateTime
  // starting with a date and time in that layout, in UTC.
  return TRY(HtmlDateTime(t)).substr(0, 16) + " UTC";
}

// Writes one moment twice, with slot `between` separating the HtmlDateTime form from the relative
// text. The caller writes the slots around it.
platform::Result<> WriteTime(Buffer& out, const LiteralFile& literals, int between,
                             platform::TimePoint t) {
  WriteText(out, TRY(HtmlDateTime(t)));
  TRY(WriteLiteral(out, literals, between));
  WriteText(out, RelativeTime(t).text());
  return {};
}

platform::Result<> WriteChart(Buffer& out, const LiteralFile& literals,
                              const models::PlayerProfile& player) {
  const std::vector<models::PlayerMapPoint>& points = player.RecentMaps;
  // Starting both at 0 keeps the zero line inside the chart even when all scores have the same
  // sign.
  int64_t high = 0;
  int64_t low = 0;
  for (const models::PlayerMapPoint& point : points) {
    high = std::max(high, point.Score);
    low = std::min(low, point.Score);
  }
  // The lower limit of 1 avoids a division by zero when there are no points or every score is 0.
  // Scores 30 and -10 give a scale of 110 / 40 = 2.75 and a baseline of 5 + 82.5 = 87.5. The first
  // bar then runs from 5 to 87.5 and the second from 87.5 to 115.
  const double scale = kChartHeight / static_cast<double>(std::max<int64_t>(1, high - low));
  const double baseline = kChartTop + static_cast<double>(high) * scale;

  TRY(WriteLiteral(out, literals, 9));
  // The width is one step per map, and at least one step, so an empty chart still has a box of
  // width 10.
  WriteInteger(out, std::max<int64_t>(1, static_cast<int64_t>(points.size())) * kBarStep);
  TRY(WriteLiteral(out, literals, 10));
  // front() and back() below need at least one point, so the empty case has a text of its own.
  if (points.empty()) {
    WriteText(out, "No map counted yet.");
  } else {
    WriteText(out, fmt::format("His score on each of his {} newest maps, oldest first, from {} to "
                               "{}: from {} to {}.",
                               points.size(), TRY(MinuteText(points.front().Start)),
                               TRY(MinuteText(points.back().Start)), low, high));
  }
  TRY(WriteLiteral(out, literals, 11));
  for (size_t i = 0; i < points.size(); ++i) {
    const models::PlayerMapPoint& point = points[i];
    // A score of 0 still gets a bar one unit high, so that the map stays visible.
    const double height = std::max(1.0, static_cast<double>(std::abs(point.Score)) * scale);
    TRY(WriteLiteral(out, literals, 12));
    // Each bar starts one unit into its step and is 8 wide: the first covers 1 to 9, the second 11
    // to 19.
    WriteInteger(out, static_cast<int64_t>(i) * kBarStep + 1);
    TRY(WriteLiteral(out, literals, 13));
    // In SVG y grows downward. A positive bar therefore starts its height above the baseline and
    // ends on it, while a zero or negative one starts at the baseline and hangs below.
    WriteText(out, Decimal(point.Score > 0 ? baseline - height : baseline));
    TRY(WriteLiteral(out, literals, 14));
    WriteInteger(out, kBarStep - 2);
    TRY(WriteLiteral(out, literals, 15));
    WriteText(out, Decimal(height));
    TRY(WriteLiteral(out, literals, 16));
    WriteText(out, fmt::format("{}, {}: {}", point.Map, TRY(MinuteText(point.Start)), point.Score));
    TRY(WriteLiteral(out, literals, 17));
  }
  return WriteLiteral(out, literals, 18);
}

platform::Result<> WriteCaptures(Buffer& out, const LiteralFile& literals,
                                 const models::PlayerProfile& player) {
  for (const models::PlayerCapture& capture : player.Captures) {
    TRY(WriteLiteral(out, literals, 19));
    WriteInteger(out, capture.CaptureID);
    TRY(WriteLiteral(out, literals, 20));
    // An empty name is taken to mean that the capture was deleted; its id still tells such rows
    // apart.
    WriteText(out, capture.CaptureName.empty()
                       ? fmt::format("Capture {} (deleted)", capture.CaptureID)
                       : capture.CaptureName);
    TRY(WriteLiteral(out, literals, 21));
    WriteInteger(out, capture.Total);
    TRY(WriteLiteral(out, literals, 22));
    WriteInteger(out, capture.Maps);
    TRY(WriteLiteral(out, literals, 23));
    WriteInteger(out, capture.Rank);
    TRY(WriteLiteral(out, literals, 24));
    WriteInteger(out, capture.Players);
    TRY(WriteLiteral(out, literals, 25));
    TRY(WriteTime(out, literals, 26, capture.LastMapStart));
    TRY(WriteLiteral(out, literals, 27));
  }
  TRY(WriteLiteral(out, literals, 28));
  // The profile may carry fewer captures than CaptureCount. Slots 29 to 31 then give both figures,
  // the rows listed and the full count.
  if (static_cast<int64_t>(player.Captures.size()) < player.CaptureCount) {
    TRY(WriteLiteral(out, literals, 29));
    WriteInteger(out, static_cast<int64_t>(player.Captures.size()));
    TRY(WriteLiteral(out, literals, 30));
    WriteInteger(out, player.CaptureCount);
    TRY(WriteLiteral(out, literals, 31));
  }
  return WriteLiteral(out, literals, 32);
}

// Writes two lists, maps in slots 33 to 37 and names in 39 and 40. Slots 38 and 41 are written
// even when a list is empty, as they close the markup around it.
platform::Result<> WriteMapsAndNames(RenderContext& ctx, Buffer& out, const LiteralFile& literals,
                                     const models::PlayerProfile& player) {
  for (const models::PlayerMapName& map : player.MapNames) {
    TRY(WriteLiteral(out, literals, 33));
    WriteText(out, map.Map);
    TRY(WriteLiteral(out, literals, 34));
    WriteInteger(out, map.Maps);
    TRY(WriteLiteral(out, literals, 35));
    WriteText(out, Decimal(map.Average));
    TRY(WriteLiteral(out, literals, 36));
    WriteInteger(out, map.Best);
    TRY(WriteLiteral(out, literals, 37));
  }
  TRY(WriteLiteral(out, literals, 38));
  for (const std::string& name : player.Names) {
    TRY(WriteLiteral(out, literals, 39));
    TRY(WriteColouredName(ctx, out, name));
    TRY(WriteLiteral(out, literals, 40));
  }
  return WriteLiteral(out, literals, 41);
}

}  // namespace

Component Player(models::PlayerProfile player) {
  return Page([player = std::move(player)](RenderContext& ctx, Buffer& out) -> platform::Result<> {
    const LiteralFile& literals = *TRY(ctx.Literals("views/players/player"));
    TRY(WriteLiteral(out, literals, 1));
    TRY(WriteColouredName(ctx, out, player.Name));
    TRY(WriteLiteral(out, literals, 2));
    WriteText(out, player.Key);
    TRY(WriteLiteral(out, literals, 3));
    WriteInteger(out, player.Total);
    TRY(WriteLiteral(out, literals, 4));
    WriteInteger(out, player.Maps);
    TRY(WriteLiteral(out, literals, 5));
    // A player without maps gets 0.0 instead of a division by zero. Converting before dividing
    // keeps the fraction: a total of 7 over 2 maps gives 3.5, not 3.
    WriteText(out, Decimal(player.Maps == 0 ? 0.0
                                            : static_cast<double>(player.Total) /
                                                  static_cast<double>(player.Maps)));
    TRY(WriteLiteral(out, literals, 6));
    WriteInteger(out, player.Best);
    TRY(WriteLiteral(out, literals, 7));
    TRY(WriteTime(out, literals, 8, player.LastSeen));
    TRY(WriteChart(out, literals, player));
    TRY(WriteCaptures(out, literals, player));
    return WriteMapsAndNames(ctx, out, literals, player);
  });
}

}  // namespace views
