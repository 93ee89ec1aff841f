#pragma once

// Ours: Beast reads no Range header, and the cap on overlapping parts is a
// guard of our own.

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::http {

// A run of bytes of a representation: `length` bytes from offset `first`.
struct ByteRange {
  uint64_t first = 0;
  uint64_t length = 0;

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// What a Range header asks of a representation of `size` bytes.
struct RangeSelection {
  enum class Kind {
    kWhole,          // serve the whole representation (200)
    kParts,          // serve `parts` (206)
    kUnsatisfiable,  // no asked range overlaps the representation (416)
  };
  Kind kind = Kind::kWhole;
  // For kParts: one to kMaxRangeParts, in the order asked, or in ascending
  // order when some had to be joined.
  std::vector<ByteRange> parts;
};

// The most parts a multipart answer carries; a Range asking more (after
// overlapping and adjacent ranges are joined) gets the whole representation,
// so that each part's own header lines cannot swell the answer past it.
inline constexpr size_t kMaxRangeParts = 32;

// Reads a Range header value such as "bytes=0-99, 200-, -50". Ranges past the
// end are dropped and a last position past the end is cut to it; ranges that
// overlap or adjoin are joined into one. The whole representation is served,
// as if no range were asked, for a header that is empty or malformed or names
// another unit, for an empty representation, when the ranges asked would add
// up to more bytes than the whole (overlapping parts would otherwise multiply
// a small file into a large response), and when more than kMaxRangeParts
// parts remain.
RangeSelection SelectByteRanges(std::string_view range_header, uint64_t size);

}  // namespace platform::http
