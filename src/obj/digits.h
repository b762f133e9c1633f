// Decimal digits eight at a time, in a 64-bit word (SWAR): how many a text starts with, and their
// value. The word is loaded without reading outside [begin, end): where fewer than eight bytes are
// left, the eight that end at end are loaded and shifted, or the few copied. Bytes past end read
// as 0, which is no digit.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvane::digits {

// Whether words are little-endian, as the tricks below need; elsewhere callers go byte by byte.
inline constexpr bool wordsWork = std::endian::native == std::endian::little;

// The eight bytes from p, those at or past end as 0; begin..end is readable and begin <= p <= end.
inline std::uint64_t load(const char* p, const char* begin, const char* end) {
    std::uint64_t word = 0;
    const auto left = static_cast<std::size_t>(end - p);
    if (left >= 8) {
        std::memcpy(&word, p, 8);
    } else if (end - begin >= 8) {
        std::memcpy(&word, end - 8, 8);
        word = left == 0 ? 0 : word >> (8 * (8 - left));
    } else {
        std::memcpy(&word, p, left);
    }
    return word;
}

// How many of the word's bytes, from its first, are digits '0' to '9' (8 when all are).
inline unsigned leading(std::uint64_t word) {
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
    constexpr std::uint64_t high = 0x8080808080808080u;
    const std::uint64_t low = word & low7;
    // The high bit of each byte: set for 0x80 and above, 0x3A and above, or below 0x30.
    const std::uint64_t notDigit = (word | (low + 0x4646464646464646u) | ~(low + 0x5050505050505050u)) & high;
    return notDigit == 0 ? 8u : static_cast<unsigned>(std::countr_zero(notDigit)) >> 3;
}

// The value of the word's first count digits (1 to 8).
inline std::uint64_t value(std::uint64_t word, unsigned count) {
    word <<= 8 * (8 - count);  // the digits last, zeros (read as '0') before them
    word = (word & 0x0F0F0F0F0F0F0F0Fu) * 2561 >> 8;
    word = (word & 0x00FF00FF00FF00FFu) * 6553601 >> 16;
    return (word & 0x0000FFFF0000FFFFu) * 42949672960001u >> 32;
}

}  // namespace quorvane::digits
