#include "platform/local_path.h"

#include <algorithm>

namespace platform {

bool IsLocalPath(std::string_view target) {
  if (!target.starts_with('/') || target.starts_with("//")) return false;
  return std::ranges::none_of(target, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '\\' || byte <= 0x20 || byte == 0x7f;
  });
}

}  // namespace platform
