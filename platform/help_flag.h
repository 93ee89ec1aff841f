#pragma once

#include <span>
#include <string_view>

namespace platform {

// Whether one of a program's arguments, argv[1] to argv[argc - 1], is
// "--help": the tools then print their usage and do nothing else, whatever
// the other arguments say.
inline bool AsksForHelp(int argc, char** argv) {
  for (const char* argument : std::span(argv, static_cast<size_t>(argc)).subspan(1)) {
    if (std::string_view(argument) == "--help") return true;
  }
  return false;
}

}  // namespace platform
