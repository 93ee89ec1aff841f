/*
 * Builds the query text by appending name=value pairs in a fixed order, skipping empty values.
 * With period "week", map "dm6", sort "total", page 2 and nothing else set, the result is
 * "period=week&map=dm6&page=2".
 */
#include "views/players/leaderboard_link.h"

#include "platform/url_escape.h"

namespace views {

std::string LeaderboardQueryText(const models::LeaderboardRequest& request, int64_t page) {
  std::string text;
  const auto add = [&](std::string_view name, std::string_view value) {
    if (value.empty()) return;
    text += text.empty() ? "" : "&";
    text += name;
    text += '=';
    text += platform::EscapeQueryComponent(value);
  };
  // A "range" period is left to the from and to parameters, and "month" is omitted as the default.
  if (request.Period != "range" && request.Period != "month") add("period", request.Period);
  add("from", request.From);
  add("to", request.To);
  add("capture", request.Capture);
  add("map", request.Map);
  add("q", request.Name);
  if (request.Sort != "total") add("sort", request.Sort);
  if (page > 1) add("page", std::to_string(page));
  return text;
}

}  // namespace views
