#include "models/map_start_time.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>

#include "models/cod4server.h"
#include "platform/local_time.h"

namespace models {
namespace {

constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int month, int year) {  // month 0 to 11
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 1 && IsLeapYear(year) ? 29 : kDays[month];
}

// Walks the value through the elements of timeLayout. Each step consumes its
// element from the front of `rest_` or records what did not match.
class LayoutReader {
 public:
  explicit LayoutReader(std::string_view value) : value_(value), rest_(value) {}

  // One or more spaces.
  bool Spaces() {
    if (rest_.empty() || rest_.front() != ' ') return Mismatch(" ");
    while (!rest_.empty() && rest_.front() == ' ') rest_.remove_prefix(1);
    return true;
  }

  bool Literal(char c) {
    if (rest_.empty() || rest_.front() != c) return Mismatch(std::string_view(&c, 1));
    rest_.remove_prefix(1);
    return true;
  }

  // The index of one of `names`, matched regardless of letter case.
  template <size_t N>
  std::optional<int> Name(const std::array<std::string_view, N>& names, std::string_view element) {
    for (size_t i = 0; i < N; ++i) {
      if (StartsWithIgnoringCase(names[i])) {
        rest_.remove_prefix(names[i].size());
        return static_cast<int>(i);
      }
    }
    Mismatch(element);
    return std::nullopt;
  }

  // Between `min_digits` and `max_digits` digits.
  std::optional<int> Number(size_t min_digits, size_t max_digits, std::string_view element) {
    size_t digits = 0;
    int number = 0;
    while (digits < max_digits && digits < rest_.size() && IsDigit(rest_[digits])) {
      number = number * 10 + (rest_[digits] - '0');
      ++digits;
    }
    if (digits < min_digits) {
      Mismatch(element);
      return std::nullopt;
    }
    rest_.remove_prefix(digits);
    return number;
  }

  std::string_view rest() const { return rest_; }

  platform::Error Failure(std::string_view problem) const {
    return platform::Error::Other(fmt::format("parsing time \"{}\": {}", value_, problem));
  }

  platform::Error MismatchFailure() const {
    return platform::Error::Other(
        fmt::format("parsing time \"{}\" as \"{}\": {}", value_, timeLayout, error_));
  }

 private:
  bool StartsWithIgnoringCase(std::string_view name) const {
    if (rest_.size() < name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      if (Lower(rest_[i]) != Lower(name[i])) return false;
    }
    return true;
  }

  bool Mismatch(std::string_view element) {
    error_ = fmt::format("cannot parse \"{}\" as \"{}\"", rest_, element);
    return false;
  }

  std::string_view value_;
  std::string_view rest_;
  std::string error_;
};

struct WallClock {
  int year, month, day, hour, minute, second;  // month 0 to 11
};

std::optional<WallClock> ReadLayout(LayoutReader& reader) {
  if (!reader.Name(kWeekdays, "Mon") || !reader.Spaces()) return std::nullopt;
  const auto month = reader.Name(kMonths, "Jan");
  if (!month || !reader.Spaces()) return std::nullopt;
  const auto day = reader.Number(1, 2, "_2");
  if (!day || !reader.Spaces()) return std::nullopt;
  const auto hour = reader.Number(1, 2, "15");
  if (!hour || !reader.Literal(':')) return std::nullopt;
  const auto minute = reader.Number(2, 2, "04");
  if (!minute || !reader.Literal(':')) return std::nullopt;
  const auto second = reader.Number(2, 2, "05");
  if (!second || !reader.Spaces()) return std::nullopt;
  const auto year = reader.Number(4, 4, "2006");
  if (!year) return std::nullopt;
  return WallClock{*year, *month, *day, *hour, *minute, *second};
}

// The range problem of `clock`, if any.
std::optional<std::string_view> RangeProblem(const WallClock& clock) {
  if (clock.hour > 23) return "hour out of range";
  if (clock.minute > 59) return "minute out of range";
  if (clock.second > 59) return "second out of range";
  if (clock.day < 1 || clock.day > DaysInMonth(clock.month, clock.year)) {
    return "day out of range";
  }
  return std::nullopt;
}

constexpr int64_t kSecondsPerDay = 86400;

// The wall clock as seconds since 1970-01-01 00:00:00 of the same clock.
int64_t LocalSeconds(const WallClock& clock) {
  const std::chrono::year_month_day date{std::chrono::year(clock.year),
                                         std::chrono::month(static_cast<unsigned>(clock.month + 1)),
                                         std::chrono::day(static_cast<unsigned>(clock.day))};
  const int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
  return days * kSecondsPerDay + clock.hour * 3600 + clock.minute * 60 + clock.second;
}

// The offset from UTC, in seconds, of the local zone at instant `t`: it
// depends on nothing but `t` and the zone, unlike mktime, whose answer for a
// time shown twice follows the offset it met in an earlier call.
std::optional<int64_t> OffsetAt(int64_t t) {
  const std::time_t seconds = static_cast<std::time_t>(t);
  std::tm local{};
  if (!platform::LocalTime(seconds, local)) return std::nullopt;
  return local.tm_gmtoff;
}

// The instant at which the local zone's clocks show `localSeconds`. Zone
// offsets lie within a day of UTC, so the instants showing it lie within a
// day of `localSeconds`, and the offsets in force a day before and a day
// after are the only ones that can apply.
std::optional<int64_t> InstantOf(int64_t localSeconds) {
  const auto before = OffsetAt(localSeconds - kSecondsPerDay);
  const auto after = OffsetAt(localSeconds + kSecondsPerDay);
  if (!before || !after) return std::nullopt;
  const int64_t early = localSeconds - std::max(*before, *after);
  const int64_t late = localSeconds - std::min(*before, *after);
  for (const int64_t t : {early, late}) {
    const auto offset = OffsetAt(t);
    if (!offset) return std::nullopt;
    if (t + *offset == localSeconds) return t;
  }
  return localSeconds - *before;  // in a gap: read with the offset before it
}

}  // namespace

platform::Result<platform::TimePoint> ParseMapStartTime(std::string_view value) {
  LayoutReader reader(value);
  const std::optional<WallClock> clock = ReadLayout(reader);
  if (!clock) return platform::Fail(reader.MismatchFailure());
  if (!reader.rest().empty()) {
    return platform::Fail(reader.Failure(fmt::format("extra text: \"{}\"", reader.rest())));
  }
  if (const auto problem = RangeProblem(*clock)) return platform::Fail(reader.Failure(*problem));
  const std::optional<int64_t> instant = InstantOf(LocalSeconds(*clock));
  if (!instant) return platform::Fail(reader.Failure("not a time of the local zone"));
  return platform::TimePoint::FromUnix(*instant);
}

}  // namespace models
