// Range headers and HTTP dates: every selected range lies inside the file,
// no two of them overlap or adjoin and there are no more than the cap of
// them, and a date read back from its own formatting is the same instant.

#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/http/internal/file_server_ranges.h"
#include "platform/text/http_date.h"

namespace {

using platform::TimePoint;

// The first eight bytes as a number (fewer give a smaller one) and the rest.
std::pair<uint64_t, std::string_view> TakeNumber(std::string_view text) {
  uint64_t number = 0;
  size_t taken = std::min<size_t>(text.size(), sizeof number);
  std::memcpy(&number, text.data(), taken);
  return {number, text.substr(taken)};
}

void CheckRanges(std::string_view header, uint64_t size) {
  using Kind = platform::http::RangeSelection::Kind;
  auto selection = platform::http::SelectByteRanges(header, size);
  if (selection.kind != Kind::kParts) {
    FUZZ_CHECK(selection.parts.empty());
    return;
  }
  FUZZ_CHECK(!selection.parts.empty());
  FUZZ_CHECK(selection.parts.size() <= platform::http::kMaxRangeParts);
  for (const auto& a : selection.parts) {
    for (const auto& b : selection.parts) {
      if (&a != &b && a.first <= b.first) FUZZ_CHECK(a.first + a.length < b.first);
    }
  }
  uint64_t total = 0;
  for (const auto& part : selection.parts) {
    FUZZ_CHECK(part.length > 0);
    FUZZ_CHECK(part.first < size);
    FUZZ_CHECK(part.length <= size - part.first);
    total += part.length;
    FUZZ_CHECK(total <= size);
  }
}

// Years 1970 to 9999, the span HTTP dates are written in.
constexpr int64_t kLastSecond = 253402300799;  // 9999-12-31 23:59:59 UTC

void CheckDates(std::string_view text, uint64_t number) {
  TimePoint t = TimePoint::FromUnix(static_cast<int64_t>(number % (kLastSecond + 1)));
  std::string formatted = platform::FormatHttpDate(t);
  auto reread = platform::ParseHttpDate(formatted);
  FUZZ_CHECK(reread.has_value() && reread->seconds == t.seconds && reread->nanos == 0);

  if (auto parsed = platform::ParseHttpDate(text)) {
    FUZZ_CHECK(parsed->nanos == 0);
    if (parsed->seconds >= 0 && parsed->seconds <= kLastSecond) {
      auto again = platform::ParseHttpDate(platform::FormatHttpDate(*parsed));
      FUZZ_CHECK(again.has_value() && again->seconds == parsed->seconds);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [number, text] = TakeNumber(fuzz::AsText(data, size));
  // Mostly small files, where ranges overlap and run past the end, sometimes
  // the largest ones.
  uint64_t file_size = (number >> 63) ? number : number % 100'000;
  CheckRanges(text, file_size);
  CheckDates(text, number);
  return 0;
}
