// Where lines end in a block of text, found 64 bytes at a time: for each 64-byte chunk a mask
// whose bit i says that byte i is a line feed or a carriage return. The masks are made by one of
// several paths, chosen once at run time by what the processor has: AVX2 where cpuid says so,
// SSE2 on every x86-64 (and on 32-bit x86 where cpuid says so), and a plain path, eight bytes
// at a time, everywhere else. Every path gives the same masks; the tests run each.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quorvane {

enum class LineEndPath : std::uint8_t { Plain, Sse2, Avx2 };

// Writes the masks of count chunks of 64 bytes from p (reads exactly 64 * count bytes).
using LineEndMasker = void (*)(const char* p, std::size_t count, std::uint64_t* masks);

// The masker of a path, or nullptr where this processor or build has none.
LineEndMasker lineEndMasker(LineEndPath path);
// The paths this processor has, Plain first.
std::vector<LineEndPath> lineEndPaths();
// The path every reader uses: the fastest there is, unless a test chose another (useLineEndPath,
// which must name one of lineEndPaths(), and returns the path used before).
LineEndMasker currentLineEndMasker();
LineEndPath currentLineEndPath();
LineEndPath useLineEndPath(LineEndPath path);

// The line ends of one block, [begin, end): find(p, limit) is the first line feed or carriage
// return in p..limit, or limit, as a search byte by byte would find it. Masks are made a batch at
// a time as the search moves on, so a reader that goes from line to line looks at each byte once.
class LineEndIndex {
public:
    void reset(const char* begin, const char* end) {
        base_ = begin;
        size_ = static_cast<std::size_t>(end - begin);
        first_ = 0;
        count_ = 0;
        masker_ = currentLineEndMasker();
    }

    // base_ <= p <= limit <= base_ + size_. The line end in the chunk already masked at once,
    // the rest through further().
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    const char* find(const char* p, const char* limit) {
        const auto at = static_cast<std::size_t>(p - base_);
        const std::size_t chunk = at >> 6;
        if (chunk - first_ < count_) {
            const std::uint64_t mask = masks_[chunk - first_] & (~std::uint64_t{0} << (at & 63));
            if (mask != 0) {
                const std::size_t found = (chunk << 6) + static_cast<std::size_t>(std::countr_zero(mask));
                return base_ + std::min(found, static_cast<std::size_t>(limit - base_));
            }
        }
        return further(p, limit);
    }

private:
    static constexpr std::size_t batch = 64;  // chunks a batch: 4 KiB of text

#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    const char* further(const char* p, const char* limit) {
        const auto at = static_cast<std::size_t>(p - base_);
        const auto stop = static_cast<std::size_t>(limit - base_);
        std::size_t chunk = at >> 6;
        std::uint64_t mask = maskOf(chunk) & (~std::uint64_t{0} << (at & 63));
        for (;;) {
            if (mask != 0) {
                const std::size_t found = (chunk << 6) + static_cast<std::size_t>(std::countr_zero(mask));
                return base_ + std::min(found, stop);
            }
            ++chunk;
            if ((chunk << 6) >= stop) return limit;
            mask = maskOf(chunk);
        }
    }

    std::uint64_t maskOf(std::size_t chunk) {
        if (chunk - first_ >= count_) fill(chunk);
        return masks_[chunk - first_];
    }

    // The masks from chunk on: whole chunks as they are, the last part of the block through a
    // copy padded with bytes that end no line.
    void fill(std::size_t chunk) {
        first_ = chunk;
        const std::size_t whole = size_ / 64;
        if (chunk < whole) {
            count_ = std::min(batch, whole - chunk);
            masker_(base_ + (chunk << 6), count_, masks_);
            return;
        }
        char padded[64] = {};
        const std::size_t at = chunk << 6;
        if (at < size_) std::memcpy(padded, base_ + at, size_ - at);
        masker_(padded, 1, masks_);
        count_ = 1;
    }

    const char* base_ = nullptr;
    std::size_t size_ = 0;
    std::size_t first_ = 0;  // the chunk of masks_[0]
    std::size_t count_ = 0;  // masks held
    LineEndMasker masker_ = nullptr;
    std::uint64_t masks_[batch] = {};
};

}  // namespace quorvane
