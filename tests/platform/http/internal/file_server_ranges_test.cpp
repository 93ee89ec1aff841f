#include "platform/http/internal/file_server_ranges.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::http {
namespace {

// "bytes=" and `count` ranges of `length` bytes, `step` bytes apart from the
// start of one to the start of the next.
std::string Ranges(size_t count, uint64_t length, uint64_t step) {
  std::string header = "bytes=";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) header += ",";
    header += std::to_string(i * step) + "-" + std::to_string(i * step + length - 1);
  }
  return header;
}

TEST(SelectByteRangesTest, JoinsTouchingRangesAndCapsTheParts) {
  constexpr uint64_t kSize = 15854;
  using Kind = RangeSelection::Kind;
  struct Case {
    std::string name;
    std::string header;
    Kind kind;
    std::vector<ByteRange> parts;
  };
  const Case cases[] = {
      {"adjacent ranges become one", Ranges(4000, 1, 1), Kind::kParts, {{0, 4000}}},
      {"overlapping ones too",
       "bytes=10-19, 0-14, 30-39, 35-",
       Kind::kParts,
       {{0, 20}, {30, kSize - 30}}},
      {"apart ones keep their order", "bytes=100-199, 0-9", Kind::kParts, {{100, 100}, {0, 10}}},
      {"as many parts as the cap", Ranges(kMaxRangeParts, 1, 2), Kind::kParts,
       [] {
         std::vector<ByteRange> parts;
         for (uint64_t i = 0; i < kMaxRangeParts; ++i) parts.push_back({2 * i, 1});
         return parts;
       }()},
      {"one part past the cap", Ranges(kMaxRangeParts + 1, 1, 2), Kind::kWhole, {}},
      {"thousands of small parts", Ranges(4000, 1, 2), Kind::kWhole, {}},
      {"overlaps adding up past the size", Ranges(3, kSize / 2, 1), Kind::kWhole, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RangeSelection selection = SelectByteRanges(c.header, kSize);
    EXPECT_EQ(selection.kind, c.kind);
    EXPECT_EQ(selection.parts, c.parts);
  }
}

}  // namespace
}  // namespace platform::http
