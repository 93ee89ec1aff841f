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
  std::vector<ByteRange> parts;  // for kParts: one or more, in the order asked
};

// Reads a Range header value such as "bytes=0-99, 200-, -50". Ranges past the
// end are dropped and a last position past the end is cut to it. The whole
// representation is served, as if no range were asked, for a header that is
// empty or malformed or names another unit, for an empty representation, and
// when the parts would add up to more bytes than the whole (overlapping parts
// would otherwise multiply a small file into a large response).
RangeSelection SelectByteRanges(std::string_view range_header, uint64_t size);

}  // namespace platform::http
