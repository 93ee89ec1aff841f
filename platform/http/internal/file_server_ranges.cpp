#include "platform/http/internal/file_server_ranges.h"

#include <algorithm>
#include <optional>

#include "platform/text/ascii.h"
#include "platform/text/parse_int.h"

namespace platform::http {
namespace {

// One range, "first-last", "first-" or "-suffix". None when it is
// malformed; a range of length 0 when it lies wholly past the end.
std::optional<ByteRange> ParseOneRange(std::string_view range_text, uint64_t size) {
  size_t dash = range_text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string_view first_text = range_text.substr(0, dash);
  std::string_view last_text = range_text.substr(dash + 1);

  if (first_text.empty()) {
    std::optional<uint64_t> suffix = ParseDecimalDigits(last_text);
    if (!suffix) return std::nullopt;
    uint64_t length = std::min(*suffix, size);
    return ByteRange{size - length, length};
  }
  std::optional<uint64_t> first = ParseDecimalDigits(first_text);
  if (!first) return std::nullopt;
  uint64_t last = size == 0 ? 0 : size - 1;
  if (!last_text.empty()) {
    std::optional<uint64_t> asked_last = ParseDecimalDigits(last_text);
    if (!asked_last || *asked_last < *first) return std::nullopt;
    last = std::min(last, *asked_last);
  }
  if (*first >= size) return ByteRange{*first, 0};
  return ByteRange{*first, last - *first + 1};
}

// Whether `a` (which starts no later than `b`) overlaps or adjoins `b`.
bool Touch(const ByteRange& a, const ByteRange& b) { return b.first <= a.first + a.length; }

// `parts` with the ranges that overlap or adjoin joined, in ascending order;
// unchanged when none do.
void JoinTouchingRanges(std::vector<ByteRange>& parts) {
  std::vector<ByteRange> sorted = parts;
  std::ranges::sort(sorted, {}, &ByteRange::first);
  std::vector<ByteRange> joined;
  for (const ByteRange& part : sorted) {
    if (!joined.empty() && Touch(joined.back(), part)) {
      ByteRange& last = joined.back();
      last.length = std::max(last.first + last.length, part.first + part.length) - last.first;
    } else {
      joined.push_back(part);
    }
  }
  if (joined.size() < parts.size()) parts = std::move(joined);
}

}  // namespace

RangeSelection SelectByteRanges(std::string_view range_header, uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  RangeSelection whole;
  if (size == 0 || range_header.size() < kUnit.size() ||
      !EqualsIgnoringCase(range_header.substr(0, kUnit.size()), kUnit)) {
    return whole;
  }

  RangeSelection selection{RangeSelection::Kind::kUnsatisfiable, {}};
  bool any_range = false;
  uint64_t total = 0;
  std::string_view rest = range_header.substr(kUnit.size());
  while (true) {
    size_t comma = rest.find(',');
    std::string_view range_text = TrimSpacesAndTabs(rest.substr(0, comma));
    if (!range_text.empty()) {
      std::optional<ByteRange> range = ParseOneRange(range_text, size);
      if (!range) return whole;
      any_range = true;
      if (range->length > 0) {
        total += range->length;
        if (total > size) return whole;
        selection.parts.push_back(*range);
      }
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (!any_range) return whole;
  JoinTouchingRanges(selection.parts);
  if (selection.parts.size() > kMaxRangeParts) return whole;
  if (!selection.parts.empty()) selection.kind = RangeSelection::Kind::kParts;
  return selection;
}

}  // namespace platform::http
