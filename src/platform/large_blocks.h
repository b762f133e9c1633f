// Large blocks of memory that a scan fills once and keeps: on Linux in transparent huge pages,
// so that filling 2 MiB takes one page fault rather than 512 (a fifth less time for the face
// scan of a 1 GB mesh, where the faults were the largest cost after parsing).
#pragma once

#include <cstddef>

namespace quorvane {

// Size of a block; its memory is not initialised. Throws std::bad_alloc when there is none.
inline constexpr std::size_t largeBlockBytes = std::size_t{2} << 20;
void* allocateLargeBlock();
void freeLargeBlock(void* block);

}  // namespace quorvane
