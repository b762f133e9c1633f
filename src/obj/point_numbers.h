// The numbers of position and normal lines ("v", "vn"). Every part of the library that reads them
// (the one-file formats' mesh, the cut's plan and its writer) reads them here, so that one text is
// one value everywhere.
//
// The rule is the one of texture coordinates' numbers (readNumber, uv_numbers.h): each number is
// the float nearest the decimal text, as strtof reads decimals in the "C" locale. Numbers are
// floats, once, from the text: the formats hold them as they are, and the cut works with them
// widened to double, so that no part sees a value another does not. (Not double: GCC 12's
// from_chars for double rounds some texts twice on 32-bit x86, whose x87 holds more bits, so the
// 32-bit builds would read other values than the 64-bit ones; its float reading is exact there.)
// - Beyond the float range (1e39 as 1e400), a number is an infinity with its sign, as strtof
//   gives it: the formats leave out the faces that use it and count them as not finite, and a
//   point the cut makes next to it is not finite either (written "inf" or "nan").
// - Below it (1e-400), zero with its sign; a number in the subnormal range is the nearest
//   subnormal.
// - "inf", "infinity" and "nan" (or "nan(chars)"), in any case, are read as strtof reads them.
// - One sign, '+' or '-', may lead; "+-1" is no number. "1." and ".5" are numbers, "." is not;
//   "1e" is 1, the "e" left unread.
// - Decimal only, as for texture coordinates (OBJ numbers are decimal): "0x1p3" is the 0
//   before the x, and the "x1p3" after it is no number.
// - Numbers follow one another with white space (or none: "1-2" is 1 and -2, as sscanf's
//   "%f %f %f" reads it). The first text that is not a number ends the line's numbers: it and
//   every number after it read as 0 ("v 1,5 2 3" is 1 0 0).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "digits.h"
#include "uv_numbers.h"

namespace quorvane {

namespace point_detail {

// The usual number of a mesh, blanks, an optional minus, up to 7 digits, and a point with up to 8
// decimals, read inline, eight digits at a time (digits.h), to the value readNumber gives: the
// digits are a whole number below 2^53 and the power of ten an exact double, so the quotient is
// rounded once to double and then to float, which with at most 8 decimals is what strtof gives
// (see readNumber). Returns false, touching nothing, for any other form, which readNumber reads.
// The cut reads 30 million numbers a gigabyte: readNumber took about 175 instructions for each,
// this about 160 (callgrind, the 100 MB benchmark mesh: 1 % of the cut's instructions).
// number / 10^decimals (decimals up to 8) as the nearest float. Below 2^24 both are exact floats,
// so one float division rounds the exact quotient once, as strtof does, quicker than a double
// division and its conversion. Above, through a double, as readNumber (number is below 2^53,
// converted as signed: without a branch).
inline float quotient(std::uint64_t number, unsigned decimals) {
    static constexpr float floatPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f};
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (number < (std::uint64_t{1} << 24)) {
        return static_cast<float>(static_cast<std::int32_t>(number)) / floatPowersOfTen[decimals];
    }
    return static_cast<float>(static_cast<double>(static_cast<std::int64_t>(number)) / powersOfTen[decimals]);
}

inline bool readUsualNumber(const char*& text, const char* begin, const char* end, float& value) {
    if constexpr (!digits::wordsWork) return false;
    static constexpr std::uint64_t scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    const char* p = text;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    const std::uint64_t integerWord = digits::load(p, begin, end);
    const unsigned integerDigits = digits::leading(integerWord);
    if (integerDigits > 7) return false;
    std::uint64_t number = integerDigits > 0 ? digits::value(integerWord, integerDigits) : 0;
    p += integerDigits;
    unsigned decimals = 0;
    if (((integerWord >> (8 * integerDigits)) & 0xFFu) == '.') {
        ++p;
        const std::uint64_t decimalWord = digits::load(p, begin, end);
        decimals = digits::leading(decimalWord);
        if (decimals == 8 && p + 8 < end && static_cast<unsigned>(p[8] - '0') <= 9u) return false;  // more than 8
        if (decimals > 0) number = number * scales[decimals] + digits::value(decimalWord, decimals);
        p += decimals;
    }
    if (integerDigits + decimals == 0) return false;
    if (p < end && (*p == 'e' || *p == 'E')) return false;
    value = negative ? -quotient(number, decimals) : quotient(number, decimals);
    text = p;
    return true;
}

}  // namespace point_detail

// Reads the first count numbers (at most 3) of a "v" or "vn" line from its words after the keyword
// (ObjLine::words) into values; those that are missing, and those from the first that cannot be
// read on, are 0. Returns how many were read.
inline std::size_t readPointNumbers(std::string_view words, std::array<float, 3>& values, std::size_t count = 3) {
    values = {};
    const char* const begin = words.data();
    const char* p = begin;
    const char* end = p + words.size();
    if (count > values.size()) count = values.size();
    for (std::size_t read = 0; read < count; ++read) {
        if (!point_detail::readUsualNumber(p, begin, end, values[read]) && !readNumber(p, end, values[read])) return read;
    }
    return count;
}

// A position or normal as the cut works with it: the floats readPointNumbers reads, in double.
using Point3 = std::array<double, 3>;

inline Point3 readPoint(std::string_view words, std::size_t count = 3) {
    std::array<float, 3> values;
    readPointNumbers(words, values, count);
    return {values[0], values[1], values[2]};
}

}  // namespace quorvane
