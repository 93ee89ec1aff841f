#include "platform/text/ascii.h"

#include <gtest/gtest.h>

#include <memory>

namespace platform {
namespace {

// A copy of `text` in a heap block of exactly its size, so that the
// sanitizer build reports any read past its end.
std::unique_ptr<char[]> ExactCopy(std::string_view text) {
  auto copy = std::make_unique<char[]>(text.size());
  std::ranges::copy(text, copy.get());
  return copy;
}

TEST(AsciiTest, ComparesLettersWithoutCaseAndEverythingElseExactly) {
  const struct {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"chunked", "chunked", true},
      {"Chunked", "cHUNKED", true},
      {"100-continue", "100-CONTINUE", true},
      {"keep-alivE", "keep-alive", true},  // only the last letter differs in case
      {"bytes", "byte", false},
      {"", "", true},
      {"a", "b", false},
      {"[", "{", false},                // 0x5b and 0x7b are no pair of letters
      {"\xc3\xa9", "\xc3\x89", false},  // é and É: not ASCII
  };
  for (const auto& c : cases) {
    auto a = ExactCopy(c.a);
    auto b = ExactCopy(c.b);
    EXPECT_EQ(EqualsIgnoringCase({a.get(), c.a.size()}, {b.get(), c.b.size()}), c.equal)
        << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

TEST(AsciiTest, TrimsOnlySpacesAndTabs) {
  EXPECT_EQ(TrimSpacesAndTabs(" \t bytes=0-9 \t"), "bytes=0-9");
  EXPECT_EQ(TrimSpacesAndTabs(" \t "), "");
  EXPECT_EQ(TrimSpacesAndTabs("\r\nx\n"), "\r\nx\n");
}

}  // namespace
}  // namespace platform
