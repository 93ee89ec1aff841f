#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/time_point.h"

namespace views {

// English text of `t` relative to the current clock, read anew on each call:
// "a few seconds ago", "3 minutes ago", "in 2 hours", ... A month counts 30
// days and a year 360 days. Never fails; a time more than about 292 years away
// (such as the zero time point) reads "297 years ago" or "in 297 years".
std::string RelativeTimeText(platform::TimePoint t);

// The same, measured from `now` instead of the clock.
std::string RelativeTimeText(platform::TimePoint t, platform::TimePoint now);

// The same text held in the value itself, for a page that only escapes and
// writes it: no string is built.
class RelativeTime {
 public:
  // Relative to the current clock, read once.
  explicit RelativeTime(platform::TimePoint t);
  RelativeTime(platform::TimePoint t, platform::TimePoint now);

  std::string_view text() const { return std::string_view(text_, size_); }

 private:
  void Append(std::string_view part);

  // Room for the longest text: a count of at most 20 digits, a space, the
  // longest phrase ("a few seconds") and " ago".
  char text_[40];
  size_t size_ = 0;
};

}  // namespace views
