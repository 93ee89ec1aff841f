#pragma once

#include <array>
#include <string_view>

// The English names of weekdays and months that dates in protocol text use.
namespace platform {

// Sunday first, so that a weekday's C encoding (0 for Sunday) is its index.
inline constexpr std::array<std::string_view, 7> kWeekdayAbbreviations = {
    "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
inline constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// January first: a month's index is its number less one.
inline constexpr std::array<std::string_view, 12> kMonthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace platform
