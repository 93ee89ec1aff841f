#pragma once

namespace platform {

// Tells the allocator to keep memory that was freed for the next allocations
// rather than hand it back to the system at once. By default each free that
// leaves more than 128 KiB unused at the top of a thread's heap returns it
// with madvise, and every return interrupts all the process's threads to
// flush their address translations; under load, with each request freeing
// its page, that cost a fifth of the CPU. Now a heap keeps up to
// kKeptBytes free at its top, and blocks of kMappedBytes or more still get
// mappings of their own, which go back to the system when freed. Call it once
// at start, before other threads run.
void KeepFreedMemoryForReuse();

inline constexpr int kKeptBytes = 8 << 20;
inline constexpr int kMappedBytes = 1 << 20;

}  // namespace platform
