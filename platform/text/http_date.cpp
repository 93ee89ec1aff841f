// Ours: neither the standard library of g++ 12 nor Boost reads or writes HTTP dates.
#include "platform/text/http_date.h"

#include <fmt/format.h>

#include <chrono>
#include <span>

#include "platform/text/date_names.h"
#include "platform/text/scan.h"
#include "platform/text/second_text.h"

namespace platform {
namespace {

using namespace std::chrono;

// A cursor over the text being parsed; every reader fails by returning false
// and leaves the caller to give up.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  bool Literal(std::string_view word) { return TakePrefix(rest_, word); }
  // One of `names`, letter case included; its index goes to `index`.
  bool Name(std::span<const std::string_view> names, int& index) {
    return Store(TakeName(rest_, names, LetterCase::kExact), index);
  }
  // Exactly `digits` decimal digits.
  bool Number(size_t digits, int& value) { return Store(TakeDigits(rest_, digits, digits), value); }
  bool AtEnd() const { return rest_.empty(); }

 private:
  static bool Store(std::optional<int> read, int& out) {
    if (read) out = *read;
    return read.has_value();
  }

  std::string_view rest_;
};

struct Fields {
  int year, month_index, day, hour, minute, second;
};

std::optional<TimePoint> Compose(const Fields& f) {
  year_month_day date{std::chrono::year(f.year), std::chrono::month(f.month_index + 1),
                      std::chrono::day(static_cast<unsigned>(f.day))};
  if (!date.ok() || f.hour > 23 || f.minute > 59 || f.second > 60) return std::nullopt;
  auto seconds_since_epoch = sys_days(date).time_since_epoch() / 1s;
  return TimePoint::FromUnix(seconds_since_epoch + f.hour * 3600 + f.minute * 60 + f.second);
}

// "HH:MM:SS".
bool Clock(Reader& r, Fields& f) {
  return r.Number(2, f.hour) && r.Literal(":") && r.Number(2, f.minute) && r.Literal(":") &&
         r.Number(2, f.second);
}

// "<weekday>, DD<sep>Mon<sep>YEAR HH:MM:SS GMT", the layout that the preferred
// form and the RFC 850 form share.
struct GmtLayout {
  std::span<const std::string_view> weekdays;
  std::string_view separator;
  size_t year_digits;
};

std::optional<Fields> ReadGmtLayout(std::string_view text, const GmtLayout& layout) {
  Reader r(text);
  int weekday = 0;
  Fields f{};
  if (r.Name(layout.weekdays, weekday) && r.Literal(", ") && r.Number(2, f.day) &&
      r.Literal(layout.separator) && r.Name(kMonthAbbreviations, f.month_index) &&
      r.Literal(layout.separator) && r.Number(layout.year_digits, f.year) && r.Literal(" ") &&
      Clock(r, f) && r.Literal(" GMT") && r.AtEnd()) {
    return f;
  }
  return std::nullopt;
}

std::optional<TimePoint> ParseImfFixdate(std::string_view text) {
  const auto fields = ReadGmtLayout(text, {kWeekdayAbbreviations, " ", 4});
  return fields ? Compose(*fields) : std::nullopt;
}

std::optional<TimePoint> ParseRfc850(std::string_view text) {
  auto fields = ReadGmtLayout(text, {kWeekdayNames, "-", 2});
  if (!fields) return std::nullopt;
  // A two-digit year that looks more than 50 years ahead is in the past century.
  int this_year = static_cast<int>(year_month_day(floor<days>(system_clock::now())).year());
  int full_year = this_year / 100 * 100 + fields->year;
  if (full_year > this_year + 50) full_year -= 100;
  fields->year = full_year;
  return Compose(*fields);
}

std::optional<TimePoint> ParseAsctime(std::string_view text) {
  Reader r(text);
  int weekday = 0;
  Fields f{};
  if (!r.Name(kWeekdayAbbreviations, weekday) || !r.Literal(" ") ||
      !r.Name(kMonthAbbreviations, f.month_index) || !r.Literal(" ")) {
    return std::nullopt;
  }
  if (!(r.Literal(" ") ? r.Number(1, f.day) : r.Number(2, f.day))) return std::nullopt;
  if (r.Literal(" ") && Clock(r, f) && r.Literal(" ") && r.Number(4, f.year) && r.AtEnd()) {
    return Compose(f);
  }
  return std::nullopt;
}

// The date of the second `unix_seconds`.
std::string FormatSecond(int64_t unix_seconds) {
  sys_seconds instant{seconds(unix_seconds)};
  auto day_start = floor<days>(instant);
  year_month_day date(day_start);
  hh_mm_ss clock(instant - day_start);
  weekday wd(day_start);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT",
                     kWeekdayAbbreviations[wd.c_encoding()], static_cast<unsigned>(date.day()),
                     kMonthAbbreviations[static_cast<unsigned>(date.month()) - 1],
                     static_cast<int>(date.year()), clock.hours().count(), clock.minutes().count(),
                     clock.seconds().count());
}

}  // namespace

std::string FormatHttpDate(TimePoint t) {
  // Every response carries the date.
  thread_local SecondText date;
  return date.Of(t.seconds, FormatSecond);
}

std::optional<TimePoint> ParseHttpDate(std::string_view text) {
  if (auto t = ParseImfFixdate(text)) return t;
  if (auto t = ParseRfc850(text)) return t;
  return ParseAsctime(text);
}

}  // namespace platform
