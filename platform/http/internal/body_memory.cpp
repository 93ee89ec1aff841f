#include "platform/http/internal/body_memory.h"

namespace platform::http {

bool BodyMemory::Share::GrowTo(size_t bytes) {
  if (bytes <= held_) return true;
  size_t more = bytes - held_;
  size_t free = memory_.free_.load();
  do {
    if (free < more) return false;
  } while (!memory_.free_.compare_exchange_weak(free, free - more));
  held_ = bytes;
  return true;
}

}  // namespace platform::http
