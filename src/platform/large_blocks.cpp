#include "large_blocks.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#  include <sys/mman.h>
#endif

namespace quorvane {

void* allocateLargeBlock() {
#if defined(__linux__)
    // Aligned to its size, so that the kernel can back it with one huge page.
    void* block = std::aligned_alloc(largeBlockBytes, largeBlockBytes);
    if (block == nullptr) throw std::bad_alloc();
    ::madvise(block, largeBlockBytes, MADV_HUGEPAGE);  // a hint: without huge pages it still works
    return block;
#else
    void* block = std::malloc(largeBlockBytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
#endif
}

void freeLargeBlock(void* block) { std::free(block); }

}  // namespace quorvane
