#include "services/leaderboard.h"

#include <fmt/format.h>

#include <chrono>
#include <initializer_list>
#include <utility>

#include "platform/text/parse_int.h"

namespace services {
namespace {

using platform::Error;
using platform::Fail;
using platform::Result;

std::string DayText(std::chrono::sys_days day) {
  const std::chrono::year_month_day date(day);
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

// A date "YYYY-MM-DD" that the calendar has, or none.
bool IsDay(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  const auto year = platform::ParseDecimalDigits(text.substr(0, 4));
  const auto month = platform::ParseDecimalDigits(text.substr(5, 2));
  const auto day = platform::ParseDecimalDigits(text.substr(8, 2));
  if (!year || !month || !day) return false;
  return std::chrono::year_month_day(std::chrono::year(static_cast<int>(*year)),
                                     std::chrono::month(static_cast<unsigned>(*month)),
                                     std::chrono::day(static_cast<unsigned>(*day)))
      .ok();
}

Result<> Invalid(std::string_view name, std::string_view wanted) {
  return Fail(Error::InvalidInput(fmt::format("{}: {}", name, wanted)));
}

Result<> ReadPeriod(LeaderboardRequest& request, platform::TimePoint now) {
  const auto today = std::chrono::floor<std::chrono::days>(
      std::chrono::sys_seconds(std::chrono::seconds(now.seconds)));
  models::LeaderboardQuery& query = request.Query;
  if (!request.From.empty() || !request.To.empty()) {
    for (const auto& [name, day] : {std::pair{"from", request.From}, {"to", request.To}}) {
      if (!day.empty() && !IsDay(day)) TRY(Invalid(name, "a date YYYY-MM-DD, or empty"));
    }
    request.Period = "range";
    query.FromDay = request.From;
    query.ToDay = request.To;
  } else if (request.Period == "day") {
    query.FromDay = query.ToDay = DayText(today);
  } else if (request.Period == "week") {
    const std::chrono::weekday weekday(today);
    query.FromDay = DayText(today - (weekday - std::chrono::Monday));
    query.ToDay = DayText(today);
  } else if (request.Period == "month") {
    query.Month = DayText(today).substr(0, 7);
  } else if (request.Period != "all") {
    TRY(Invalid("period", "day, week, month or all"));
  }
  return {};
}

}  // namespace

Result<LeaderboardRequest> ReadLeaderboardRequest(const platform::FormValues& form,
                                                  platform::TimePoint now) {
  LeaderboardRequest request{.Period = std::string(form.Get("period")),
                             .From = std::string(form.Get("from")),
                             .To = std::string(form.Get("to")),
                             .Capture = std::string(form.Get("capture")),
                             .Map = std::string(form.Get("map")),
                             .Name = std::string(form.Get("q")),
                             .Sort = std::string(form.Get("sort"))};
  if (request.Period.empty()) request.Period = "month";
  if (request.Sort.empty()) request.Sort = "total";
  TRY(ReadPeriod(request, now));
  models::LeaderboardQuery& query = request.Query;
  if (!request.Capture.empty()) {
    const auto id = platform::ParseInt64(request.Capture);
    if (!id) TRY(Invalid("capture", "a capture's id"));
    query.CaptureID = *id;
  }
  for (const auto& [name, value] : {std::pair{"map", &request.Map}, {"q", &request.Name}}) {
    if (value->size() > kMaxFilterBytes) TRY(Invalid(name, "at most 100 bytes"));
  }
  query.Map = request.Map;
  query.NameContains = request.Name;
  if (request.Sort == "average") {
    query.SortBy = models::LeaderboardQuery::Order::kAverage;
  } else if (request.Sort != "total") {
    TRY(Invalid("sort", "total or average"));
  }
  if (const std::string_view page = form.Get("page"); !page.empty()) {
    const auto number = platform::ParseDecimalDigits(page);
    if (!number || *number < 1 || *number > 1'000'000) TRY(Invalid("page", "a number from 1"));
    request.Page = static_cast<int64_t>(*number);
  }
  query.Page = request.Page;
  return request;
}

}  // namespace services
