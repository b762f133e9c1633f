// Texture-coordinate lines of plain decimals, printed without converting a number: "vt", blanks,
// two numbers with blanks between, perhaps blanks after. Each number is an optional minus, an
// integer part of 0 to 15 without leading zeros (or none, before a point with decimals), and up
// to six decimals after a point.
//
// Floats below 16 lie at most 2^-20 apart, so the float nearest such a number is within 2^-21
// (under half a millionth) of it: printing it with six decimals gives the number's own digits
// with zeros added, and its tile is the number's integer part (a negative number is off the grid,
// except minus zero). Reading and printing the numbers of such a line is thus a matter of copying
// digits. Meshes written with six decimals or fewer and coordinates below 16 are in this form,
// and hand-written digit copying is measurably the bulk of the split's work saved on them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "quorvane/tiles.h"

namespace quorvane {

struct PlainNumber {
    const char* integer = nullptr;  // its integer digits, after the minus
    const char* decimals = nullptr;
    std::uint8_t integerDigits = 0;  // 0, 1 or 2
    std::uint8_t decimalDigits = 0;  // 0 to 6
    bool negative = false;
};

struct PlainUvLine {
    std::optional<Tile> tile;  // nothing when either number is off the grid
    bool printed = false;      // the text is already as printing it gives: copied as it is
    PlainNumber u;
    PlainNumber v;
};

// The longest printed plain line, without its end: "vt -15.000000 -15.000000".
inline constexpr std::size_t maxPrintedPlainLine = 24;

namespace plain_detail {

inline unsigned digitOf(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Whether a number's digits are all zero: minus zero is on the grid, any other negative is not.
inline bool allZero(const char* from, const char* to) {
    for (; from < to; ++from) {
        if (*from != '0' && *from != '.') return false;
    }
    return true;
}

// Reads a plain number at p; returns where it ends, or nullptr. index: its tile index on its axis,
// -1 off the grid. The decimals are the bulk of every coordinate line: their loop only looks for
// where they end, at most one digit beyond the six allowed.
inline const char* readPlainNumber(const char* p, const char* end, PlainNumber& number, int& index) {
    number.negative = p < end && *p == '-';
    if (number.negative) ++p;
    number.integer = p;
    unsigned integer = 0;
    if (p < end && digitOf(*p) <= 9) {
        integer = digitOf(*p++);
        if (p < end && digitOf(*p) <= 9) {
            if (integer != 1 || digitOf(*p) > 5) return nullptr;  // a leading zero, or 16 and more
            integer = 10 + digitOf(*p++);
        }
    }
    number.integerDigits = static_cast<std::uint8_t>(p - number.integer);
    number.decimals = p;
    number.decimalDigits = 0;
    if (p < end && *p == '.') {
        number.decimals = ++p;
        const char* limit = p + std::min<std::ptrdiff_t>(end - p, 7);
        while (p < limit && digitOf(*p) <= 9) ++p;
        if (p - number.decimals == 7) return nullptr;
        number.decimalDigits = static_cast<std::uint8_t>(p - number.decimals);
    }
    if (number.integerDigits + number.decimalDigits == 0) return nullptr;
    index = !number.negative ? static_cast<int>(integer) : allZero(number.integer, p) ? 0 : -1;
    return p;
}

inline const char* skipBlanks(const char* p, const char* end) {
    while (p < end && isBlank(*p)) ++p;
    return p;
}

inline char* printNumber(const PlainNumber& number, char* out) {
    if (number.negative) *out++ = '-';
    if (number.integerDigits == 0) *out++ = '0';
    std::memcpy(out, number.integer, number.integerDigits);
    out += number.integerDigits;
    *out++ = '.';
    std::memcpy(out, "000000", 6);  // of fixed size, so no call: this runs for every coordinate
    std::memcpy(out, number.decimals, number.decimalDigits);
    return out + 6;
}

}  // namespace plain_detail

// Reads a coordinate line's text, from its "vt" to its line end. Returns false for any other
// form. The views into the text stay valid as long as the text.
inline bool readPlainUvLine(std::string_view text, PlainUvLine& plain) {
    using namespace plain_detail;
    const char* line = text.data();
    const char* end = line + text.size();
    if (text.size() < 3 || line[0] != 'v' || line[1] != 't' || !isBlank(line[2])) return false;
    const char* p = skipBlanks(line + 3, end);
    bool singleBlanks = p == line + 3 && line[2] == ' ';  // and none after the numbers
    int u = 0;
    int v = 0;
    const char* afterU = readPlainNumber(p, end, plain.u, u);
    if (afterU == nullptr) return false;
    p = skipBlanks(afterU, end);
    if (p == afterU) return false;
    singleBlanks = singleBlanks && p == afterU + 1 && afterU[0] == ' ';
    const char* afterV = readPlainNumber(p, end, plain.v, v);
    if (afterV == nullptr) return false;
    p = skipBlanks(afterV, end);
    if (p != end) return false;
    singleBlanks = singleBlanks && p == afterV;
    plain.tile = u < 0 || v < 0 ? std::nullopt : std::optional<Tile>(Tile{u, v});
    plain.printed = singleBlanks && plain.u.integerDigits > 0 && plain.v.integerDigits > 0 &&
                    plain.u.decimalDigits == 6 && plain.v.decimalDigits == 6;
    return true;
}

// Writes the line as printing its numbers gives it, without a line end: at most
// maxPrintedPlainLine bytes.
inline std::size_t printPlainUvLine(const PlainUvLine& plain, char* out) {
    using plain_detail::printNumber;
    char* p = out;
    std::memcpy(p, "vt ", 3);
    p = printNumber(plain.u, p + 3);
    *p++ = ' ';
    p = printNumber(plain.v, p);
    return static_cast<std::size_t>(p - out);
}

}  // namespace quorvane
