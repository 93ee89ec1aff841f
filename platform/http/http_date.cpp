#include "platform/http/http_date.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstdio>

namespace platform::http {
namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongWeekdays = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A small cursor over the text being parsed; every reader fails by returning
// false and leaves the caller to give up.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  // One of `names`; its index goes to `index`.
  template <size_t N>
  bool Name(const std::array<std::string_view, N>& names, int& index) {
    for (size_t i = 0; i < N; ++i) {
      if (Literal(names[i])) {
        index = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }
  // Exactly `digits` decimal digits.
  bool Number(int digits, int& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
      if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') return false;
      value = value * 10 + (text_[pos_++] - '0');
    }
    return true;
  }
  bool AtEnd() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

std::optional<TimePoint> Compose(int year, int month_index, int day, int hour, int minute,
                                 int second) {
  year_month_day date{std::chrono::year(year), std::chrono::month(month_index + 1),
                      std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  auto seconds_since_epoch = sys_days(date).time_since_epoch() / 1s;
  return TimePoint::FromUnix(seconds_since_epoch + hour * 3600 + minute * 60 + second);
}

bool Clock(Reader& r, int& hour, int& minute, int& second) {
  return r.Number(2, hour) && r.Literal(":") && r.Number(2, minute) && r.Literal(":") &&
         r.Number(2, second);
}

std::optional<TimePoint> ParseImfFixdate(std::string_view text) {
  Reader r(text);
  int weekday, day, month, year, hour, minute, second;
  if (r.Name(kWeekdays, weekday) && r.Literal(", ") && r.Number(2, day) && r.Literal(" ") &&
      r.Name(kMonths, month) && r.Literal(" ") && r.Number(4, year) && r.Literal(" ") &&
      Clock(r, hour, minute, second) && r.Literal(" GMT") && r.AtEnd()) {
    return Compose(year, month, day, hour, minute, second);
  }
  return std::nullopt;
}

std::optional<TimePoint> ParseRfc850(std::string_view text) {
  Reader r(text);
  int weekday, day, month, year, hour, minute, second;
  if (r.Name(kLongWeekdays, weekday) && r.Literal(", ") && r.Number(2, day) && r.Literal("-") &&
      r.Name(kMonths, month) && r.Literal("-") && r.Number(2, year) && r.Literal(" ") &&
      Clock(r, hour, minute, second) && r.Literal(" GMT") && r.AtEnd()) {
    // A two-digit year that looks more than 50 years ahead is in the past century.
    int this_year = static_cast<int>(year_month_day(floor<days>(system_clock::now())).year());
    int full_year = this_year / 100 * 100 + year;
    if (full_year > this_year + 50) full_year -= 100;
    return Compose(full_year, month, day, hour, minute, second);
  }
  return std::nullopt;
}

std::optional<TimePoint> ParseAsctime(std::string_view text) {
  Reader r(text);
  int weekday, day, month, year, hour, minute, second;
  if (!r.Name(kWeekdays, weekday) || !r.Literal(" ") || !r.Name(kMonths, month) ||
      !r.Literal(" ")) {
    return std::nullopt;
  }
  if (!(r.Literal(" ") ? r.Number(1, day) : r.Number(2, day))) return std::nullopt;
  if (r.Literal(" ") && Clock(r, hour, minute, second) && r.Literal(" ") && r.Number(4, year) &&
      r.AtEnd()) {
    return Compose(year, month, day, hour, minute, second);
  }
  return std::nullopt;
}

}  // namespace

std::string FormatHttpDate(TimePoint t) {
  sys_seconds instant{seconds(t.seconds)};
  auto day_start = floor<days>(instant);
  year_month_day date(day_start);
  hh_mm_ss clock(instant - day_start);
  weekday wd(day_start);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kWeekdays[wd.c_encoding()],
                     static_cast<unsigned>(date.day()),
                     kMonths[static_cast<unsigned>(date.month()) - 1],
                     static_cast<int>(date.year()), clock.hours().count(), clock.minutes().count(),
                     clock.seconds().count());
}

std::optional<TimePoint> ParseHttpDate(std::string_view text) {
  if (auto t = ParseImfFixdate(text)) return t;
  if (auto t = ParseRfc850(text)) return t;
  return ParseAsctime(text);
}

}  // namespace platform::http
