#include "large_blocks.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#  include <sys/mman.h>
#endif

namespace quorvane {

namespace {

#if defined(__linux__)
// Aligned to a huge page, and a whole number of them, so that the kernel can back all of it so.
void* allocateHugePages(std::size_t bytes) {
    const std::size_t rounded = (bytes + largeBlockBytes - 1) / largeBlockBytes * largeBlockBytes;
    if (rounded < bytes) throw std::bad_alloc();
    void* block = std::aligned_alloc(largeBlockBytes, rounded);
    if (block == nullptr) throw std::bad_alloc();
    ::madvise(block, rounded, MADV_HUGEPAGE);  // a hint: without huge pages it still works
    return block;
}
#endif

}  // namespace

void* allocateLargeBlock() {
#if defined(__linux__)
    return allocateHugePages(largeBlockBytes);
#else
    void* block = std::malloc(largeBlockBytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
#endif
}

void freeLargeBlock(void* block) { std::free(block); }

void* allocateArray(std::size_t bytes) {
#if defined(__linux__)
    if (bytes >= largeBlockBytes) return allocateHugePages(bytes);
#endif
    return ::operator new(bytes);
}

void freeArray(void* array, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__)
    if (bytes >= largeBlockBytes) {
        std::free(array);
        return;
    }
#endif
    ::operator delete(array);  // unsized: clang declares the sized form only with -fsized-deallocation
}

}  // namespace quorvane
