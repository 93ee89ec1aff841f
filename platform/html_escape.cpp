#include "platform/html_escape.h"

#include <array>
#include <cstdint>

namespace platform {
namespace {

constexpr std::string_view kEntities[] = {"", "&amp;", "&#39;", "&lt;", "&gt;", "&#34;"};

// For each byte, its entity's index in kEntities; 0 for a byte that stays.
constexpr std::array<uint8_t, 256> kEntityOfByte = [] {
  std::array<uint8_t, 256> entity_of{};
  entity_of['&'] = 1;
  entity_of['\''] = 2;
  entity_of['<'] = 3;
  entity_of['>'] = 4;
  entity_of['"'] = 5;
  return entity_of;
}();

}  // namespace

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscapedHtml(out, text);
  return out;
}

void AppendEscapedHtml(std::string& out, std::string_view text) {
  // Bytes that stay go out in runs, between the entities.
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t entity = kEntityOfByte[static_cast<unsigned char>(text[i])];
    if (entity == 0) continue;
    out.append(text.data() + start, i - start);
    out.append(kEntities[entity]);
    start = i + 1;
  }
  out.append(text.data() + start, text.size() - start);
}

}  // namespace platform
