#include "platform/http/internal/body_memory.h"

namespace platform::http {

bool BodyMemory::Share::GrowTo(size_t bytes) {
  if (bytes <= held_) return true;
  size_t more = bytes - held_;
  size_t must_stay_free = bytes <= memory_.small_body_bytes_ ? 0 : memory_.kept_for_small_;
  size_t free = memory_.free_.load();
  do {
    if (free < more || free - more < must_stay_free) return false;
  } while (!memory_.free_.compare_exchange_weak(free, free - more));
  held_ = bytes;
  return true;
}

}  // namespace platform::http
