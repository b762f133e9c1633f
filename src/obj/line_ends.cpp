/*
 * Builds, for each 64-byte block, a mask whose bit i is set where byte i is a line feed or
 * carriage return, by a portable word-at-a-time path or by SSE2 or AVX2 on x86. lineEndMasker
 * gives a path's masker, or nullptr where the build or processor lacks it; lineEndPaths lists the
 * available ones as Plain, Sse2, Avx2. A process-wide choice, first the last listed, is read
 * through currentLineEndPath and currentLineEndMasker and changed by useLineEndPath.
 */
#include "line_ends.h"

#include <atomic>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
// The x86 paths need GCC or Clang for the target attribute and the processor-detection builtins.
#  define QUORVANE_X86_PATHS 1
#  include <immintrin.h>
#else
#  define QUORVANE_X86_PATHS 0
#endif

namespace quorvane {

namespace {

// Eight bytes at a time in a 64-bit word: exact for every byte (no carry crosses a byte).
std::uint64_t plainMask(const char* p) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
    // p must have 64 readable bytes; on either branch bit 8 * word + i stands for byte 8 * word +
    // i.
    std::uint64_t mask = 0;
    for (int word = 0; word < 8; ++word) {
        if constexpr (std::endian::native == std::endian::little) {
            std::uint64_t x = 0;
            std::memcpy(&x, p + 8 * word, 8);
            // A byte of y is 0x80 where the byte of x equals c, 0 elsewhere.
            const auto equal = [&](unsigned char c) {
                const std::uint64_t y = x ^ (ones * c);
                return ~(((y & low7) + low7) | y | low7);
            };
            // Moves each 0x80 down to 0x01, so the multiply below can gather one bit per byte.
            const std::uint64_t found = (equal('\n') | equal('\r')) >> 7;
            // Byte i's bit to bit i.
            mask |= ((found * 0x0102040810204080u) >> 56) << (8 * word);
        } else {
            for (int i = 0; i < 8; ++i) {
                const char c = p[8 * word + i];
                if (c == '\n' || c == '\r') mask |= std::uint64_t{1} << (8 * word + i);
            }
        }
    }
    return mask;
}

void maskPlain(const char* p, std::size_t count, std::uint64_t* masks) {
    // Mask k covers bytes 64 * k to 64 * k + 63, so p needs 64 * count readable bytes.
    for (std::size_t k = 0; k < count; ++k) masks[k] = plainMask(p + 64 * k);
}

#if QUORVANE_X86_PATHS
__attribute__((target("sse2"))) void maskSse2(const char* p, std::size_t count, std::uint64_t* masks) {
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    for (std::size_t k = 0; k < count; ++k, p += 64) {
        std::uint64_t mask = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
            const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeed), _mm_cmpeq_epi8(bytes, carriageReturn));
            // Each 16-byte load gives 16 bits, placed at bit 16 * part.
            mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(ends)) & 0xFFFFu) << (16 * part);
        }
        masks[k] = mask;
    }
}

__attribute__((target("avx2"))) void maskAvx2(const char* p, std::size_t count, std::uint64_t* masks) {
    const __m256i lineFeed = _mm256_set1_epi8('\n');
    const __m256i carriageReturn = _mm256_set1_epi8('\r');
    for (std::size_t k = 0; k < count; ++k, p += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i lowEnds = _mm256_or_si256(_mm256_cmpeq_epi8(low, lineFeed), _mm256_cmpeq_epi8(low, carriageReturn));
        const __m256i highEnds = _mm256_or_si256(_mm256_cmpeq_epi8(high, lineFeed), _mm256_cmpeq_epi8(high, carriageReturn));
        // Going through uint32 stops the sign of movemask's int result from filling the high half
        // when a block's last byte is a line end.
        masks[k] = static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lowEnds))) |
                   static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(highEnds))) << 32;
    }
}

bool hasSse2() {
#  if defined(__x86_64__) || defined(__SSE2__)
    // SSE2 is part of every x86-64 processor, so no check is made there.
    return true;
#  else
    // Fills in the processor data that __builtin_cpu_supports reads.
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
#  endif
}

bool hasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

LineEndPath fastestPath() {
    const std::vector<LineEndPath> paths = lineEndPaths();
    // Plain is always available, so the list is never empty, and its last entry is the widest path
    // the processor has.
    return paths.back();
}

// The path readers use, and its masker (asked for once a block).
struct Chosen {
    std::atomic<LineEndPath> path;
    std::atomic<LineEndMasker> masker;
};

Chosen& chosen() {
    // Initialised once, on first use, even when several threads get here together.
    static Chosen chosen{fastestPath(), lineEndMasker(fastestPath())};
    return chosen;
}

}  // namespace

LineEndMasker lineEndMasker(LineEndPath path) {
    switch (path) {
    case LineEndPath::Plain: return maskPlain;
#if QUORVANE_X86_PATHS
    case LineEndPath::Sse2: return hasSse2() ? maskSse2 : nullptr;
    case LineEndPath::Avx2: return hasAvx2() ? maskAvx2 : nullptr;
#else
    case LineEndPath::Sse2:
    case LineEndPath::Avx2: return nullptr;
#endif
    }
    // Reached only for a value outside the three paths.
    return nullptr;
}

std::vector<LineEndPath> lineEndPaths() {
    std::vector<LineEndPath> paths;
    for (const LineEndPath path : {LineEndPath::Plain, LineEndPath::Sse2, LineEndPath::Avx2}) {
        if (lineEndMasker(path) != nullptr) paths.push_back(path);
    }
    return paths;
}

// Relaxed loads are enough: each value stands alone, and no other data is published with it.
LineEndPath currentLineEndPath() { return chosen().path.load(std::memory_order_relaxed); }

LineEndMasker currentLineEndMasker() { return chosen().masker.load(std::memory_order_relaxed); }

LineEndPath useLineEndPath(LineEndPath path) {
    LineEndMasker masker = lineEndMasker(path);
    // The result is the path in use before the call, so a caller can restore it later.
    if (masker == nullptr) {  // not on this processor: the fastest there is
        path = fastestPath();
        masker = lineEndMasker(path);
    }
    // Path and masker are stored one after the other; a reader between the stores may see the new
    // masker with the old path, but every masker gives the same masks.
    chosen().masker.store(masker, std::memory_order_relaxed);
    return chosen().path.exchange(path, std::memory_order_relaxed);
}

}  // namespace quorvane
