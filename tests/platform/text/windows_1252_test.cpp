#include "platform/text/windows_1252.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/utf8.h"

namespace platform {
namespace {

TEST(Windows1252Test, ReadsEveryByteAsItsCharacter) {
  struct Case {
    std::string_view bytes;
    std::string_view utf8;
  };
  const Case cases[] = {
      {"", ""},
      {"Soap ^1[x]", "Soap ^1[x]"},                                          // ASCII stays
      {"M\xFCller", "M\xC3\xBCller"},                                        // ü
      {"M\xE4ller", "M\xC3\xA4ller"},                                        // ä
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},                                      // the Latin-1 half
      {"\x80\x9F", "\xE2\x82\xAC\xC5\xB8"},                                  // euro sign, Ÿ
      {"\x85\x99", "\xE2\x80\xA6\xE2\x84\xA2"},                              // …, ™
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // unassigned
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Windows1252ToUtf8(c.bytes), c.utf8) << c.bytes;
  }
}

TEST(Windows1252Test, EveryByteGivesValidUtf8AndNoTwoBytesReadAlike) {
  std::set<std::string> seen;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string text = Windows1252ToUtf8(std::string(1, static_cast<char>(byte)));
    EXPECT_TRUE(IsValidUtf8(text)) << byte;
    EXPECT_TRUE(seen.insert(text).second) << byte;
  }
}

}  // namespace
}  // namespace platform
