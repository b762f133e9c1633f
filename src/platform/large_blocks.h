// Large blocks of memory that a scan fills once and keeps, and arrays that may grow large: on
// Linux in transparent huge pages, so that filling 2 MiB takes one page fault rather than 512 (a
// fifth less time for the face scan of a 1 GB mesh, where the faults were the largest cost after
// parsing; about half the time of a glTF file, whose mesh is held whole).
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace quorvane {

// Size of a block; its memory is not initialised. Throws std::bad_alloc when there is none.
inline constexpr std::size_t largeBlockBytes = std::size_t{2} << 20;
void* allocateLargeBlock();
void freeLargeBlock(void* block);

// Memory for an array of bytes: from a large block's size up in huge pages where the system has
// them, below it as operator new gives it. Freed with the same size. Throws std::bad_alloc.
void* allocateArray(std::size_t bytes);
void freeArray(void* array, std::size_t bytes);

template <class T>
struct LargeArrayAllocator {
    using value_type = T;
    LargeArrayAllocator() = default;
    template <class U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept {}  // NOLINT: as std::allocator's

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocateArray(count * sizeof(T)));
    }
    void deallocate(T* array, std::size_t count) noexcept { freeArray(array, count * sizeof(T)); }

    template <class U>
    bool operator==(const LargeArrayAllocator<U>&) const noexcept {
        return true;
    }
};

// A vector of elements that may number millions.
template <class T>
using LargeVector = std::vector<T, LargeArrayAllocator<T>>;

}  // namespace quorvane
