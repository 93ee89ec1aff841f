#include "platform/heap_reuse.h"

#include <malloc.h>

namespace platform {

void KeepFreedMemoryForReuse() {
  // Either setting also stops glibc from moving both limits as it goes.
  mallopt(M_TRIM_THRESHOLD, kKeptBytes);
  mallopt(M_MMAP_THRESHOLD, kMappedBytes);
}

}  // namespace platform
