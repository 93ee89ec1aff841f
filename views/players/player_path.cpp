/*
 * Builds a player's path by percent-encoding each byte outside a small plain set, so a '/' in the
 * key becomes %2F and cannot start another path segment.
 */
#include "views/players/player_path.h"

#include <fmt/format.h>

namespace views {

std::string PlayerPath(std::string_view key) {
  std::string path = "/players/";
  for (const char byte : key) {
    // char may be signed, and a byte above 0x7F would then be negative; as unsigned, the two bytes
    // of "é" in UTF-8 give %C3%A9.
    const unsigned char c = static_cast<unsigned char>(byte);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '~';
    if (plain) {
      path += static_cast<char>(c);
    } else {
      path += fmt::format("%{:02X}", c);
    }
  }
  return path;
}

}  // namespace views
