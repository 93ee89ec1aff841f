/*
 * Renders the leaderboard page from a request and the page of standings found for it. The callback
 * writes the description, the controls filled from the request, the table or the empty notice, the
 * player count and the paging links, in the order of the literal slots. WriteChoices serves both
 * select lists and WriteStanding writes one row. Paging links take their query from
 * LeaderboardQueryText, so they keep the filters in force.
 */
#include "views/players/leaderboard.h"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "views/escape_html.h"
#include "views/html_date_time.h"
#include "views/layouts/base.h"
#include "views/literal_cache.h"
#include "views/players/coloured_name.h"
#include "views/players/leaderboard_link.h"
#include "views/players/player_path.h"
#include "views/relative_time.h"

namespace views {
namespace {

using Choice = std::pair<std::string_view, std::string_view>;  // value, label

// The first text of each pair is both written as the option's value and compared with
// request.Period, so it must be spelled as the request spells it.
constexpr std::array<Choice, 5> kPeriods = {{{"day", "Today"},
                                             {"week", "This week"},
                                             {"month", "This month"},
                                             {"all", "All time"},
                                             {"range", "From - to"}}};
constexpr std::array<Choice, 2> kSorts = {{{"total", "Total"}, {"average", "Average per map"}}};

// What the leaderboard sums, in words: "January 2027", "2027-01-02 to
// 2027-01-08", "all time", with the capture and map when one is chosen.
std::string Description(const models::LeaderboardRequest& request) {
  const models::LeaderboardQuery& query = request.Query;
  std::string text;
  // The month is tested first, so the day bounds have no effect on the text once it is set.
  if (!query.Month.empty()) {
    text = "Month " + query.Month;
  } else if (query.FromDay.empty() && query.ToDay.empty()) {
    text = "All time";
  } else if (query.FromDay == query.ToDay) {
    // Both days being empty was handled above, so equal bounds here mean one real day, which is
    // named once.
    text = query.FromDay;
  } else {
    // Either end may be open: an empty FromDay with ToDay 2027-01-08 gives "The start to
    // 2027-01-08".
    text = (query.FromDay.empty() ? "The start" : query.FromDay) + " to " +
           (query.ToDay.empty() ? "today" : query.ToDay);
  }
  if (query.CaptureID) text += fmt::format(", capture {}", *query.CaptureID);
  if (!query.Map.empty()) text += ", map " + query.Map;
  return text + " (UTC days)";
}

// Slots 3 to 7 are repeated for every choice, with slot 5 written only for the chosen one. When no
// value equals `chosen`, no option is marked. The array length is deduced, so lists of different
// sizes share this code.
template <size_t N>
platform::Result<> WriteChoices(Buffer& out, const LiteralFile& literals,
                                const std::array<Choice, N>& choices, std::string_view chosen) {
  for (const auto& [value, label] : choices) {
    TRY(WriteLiteral(out, literals, 3));
    WriteText(out, value);
    TRY(WriteLiteral(out, literals, 4));
    if (value == chosen) TRY(WriteLiteral(out, literals, 5));
    TRY(WriteLiteral(out, literals, 6));
    WriteText(out, label);
    TRY(WriteLiteral(out, literals, 7));
  }
  return {};
}

// Uses slots 17 to 26 once per player. The context is passed along because WriteColouredName
// fetches a literal file of its own.
platform::Result<> WriteStanding(RenderContext& ctx, Buffer& out, const LiteralFile& literals,
                                 const models::PlayerStanding& standing) {
  TRY(WriteLiteral(out, literals, 17));
  WriteInteger(out, standing.Rank);
  TRY(WriteLiteral(out, literals, 18));
  WriteText(out, PlayerPath(standing.Key));
  TRY(WriteLiteral(out, literals, 19));
  TRY(WriteColouredName(ctx, out, standing.Name));
  TRY(WriteLiteral(out, literals, 20));
  WriteInteger(out, standing.Total);
  TRY(WriteLiteral(out, literals, 21));
  WriteInteger(out, standing.Maps);
  TRY(WriteLiteral(out, literals, 22));
  // One decimal is kept even for whole averages: 12 is shown as "12.0".
  WriteText(out, fmt::format("{:.1f}", standing.Average));
  TRY(WriteLiteral(out, literals, 23));
  WriteInteger(out, standing.Best);
  TRY(WriteLiteral(out, literals, 24));
  // The time appears in two forms, the one from HtmlDateTime and then the relative text. A failure
  // of HtmlDateTime ends the rendering with that error.
  WriteText(out, TRY(HtmlDateTime(standing.LastSeen)));
  TRY(WriteLiteral(out, literals, 25));
  WriteText(out, RelativeTime(standing.LastSeen).text());
  return WriteLiteral(out, literals, 26);
}

}  // namespace

Component Leaderboard(models::LeaderboardRequest request, models::LeaderboardPage page) {
  return Page([request = std::move(request), page = std::move(page)](
                  RenderContext& ctx, Buffer& out) -> platform::Result<> {
    const LiteralFile& literals = *TRY(ctx.Literals("views/players/leaderboard"));
    TRY(WriteLiteral(out, literals, 1));
    WriteText(out, Description(request));
    TRY(WriteLiteral(out, literals, 2));
    TRY(WriteChoices(out, literals, kPeriods, request.Period));
    TRY(WriteLiteral(out, literals, 8));
    // The controls repeat the request's own fields, while Description reads request.Query.
    WriteText(out, request.From);
    TRY(WriteLiteral(out, literals, 9));
    WriteText(out, request.To);
    TRY(WriteLiteral(out, literals, 10));
    WriteText(out, request.Capture);
    TRY(WriteLiteral(out, literals, 11));
    WriteText(out, request.Map);
    TRY(WriteLiteral(out, literals, 12));
    WriteText(out, request.Name);
    TRY(WriteLiteral(out, literals, 13));
    TRY(WriteChoices(out, literals, kSorts, request.Sort));
    TRY(WriteLiteral(out, literals, 14));
    // Slot 15 stands in for the whole table, and slots 16 and 27 enclose the rows, so they must be
    // written together. The count and the links below follow in both cases; an empty page beyond
    // the last one still links back.
    if (page.Players.empty()) {
      TRY(WriteLiteral(out, literals, 15));
    } else {
      TRY(WriteLiteral(out, literals, 16));
      for (const models::PlayerStanding& standing : page.Players) {
        TRY(WriteStanding(ctx, out, literals, standing));
      }
      TRY(WriteLiteral(out, literals, 27));
    }
    TRY(WriteLiteral(out, literals, 28));
    WriteInteger(out, page.PlayerCount);
    TRY(WriteLiteral(out, literals, 29));
    if (request.Page > 1) {
      TRY(WriteLiteral(out, literals, 30));
      WriteText(out, LeaderboardQueryText(request, request.Page - 1));
      TRY(WriteLiteral(out, literals, 31));
    }
    // The product is the number of players up to the end of this page. If a page held 50 and there
    // were 100 players, page 1 would link onward (50 < 100) and page 2 would not, since the
    // comparison is strict.
    if (request.Page * models::LeaderboardPage::kPlayersPerPage < page.PlayerCount) {
      TRY(WriteLiteral(out, literals, 32));
      WriteText(out, LeaderboardQueryText(request, request.Page + 1));
      TRY(WriteLiteral(out, literals, 33));
    }
    return WriteLiteral(out, literals, 34);
  });
}

}  // namespace views
