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

#include "digits.h"
#include "quorvane/tiles.h"

namespace quorvane {

// The longest printed plain line, without its end: "vt -15.000000 -15.000000".
inline constexpr std::size_t maxPrintedPlainLine = 24;

struct PlainUvLine {
    std::optional<Tile> tile;  // nothing when either number is off the grid
    bool printed = false;      // the source's text is already as printing gives it: copied as it is
    std::uint8_t size = 0;     // of text
    // The line as printing its numbers gives it, printed while it was read: no number is
    // converted. Room for a line end after it, and for the stray digit of a number turned down.
    char text[32];
};

namespace plain_detail {

inline unsigned digitOf(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

// What reading a number found of its form.
struct NumberForm {
    unsigned integerDigits = 0;  // 0, 1 or 2
    unsigned decimalDigits = 0;  // 0 to 6
};

// The decimals at p, at most six, printed at out[0..6) with zeros after them; the two bytes
// after those may be written too. Returns where they end, or nullptr for more than six; zero
// stays true while every decimal is 0. A byte at a time, where words are not little-endian.
inline const char* printDecimalsByBytes(const char* p, const char* end, char* out, bool& zero) {
    const char* decimals = p;
    const char* limit = p + std::min<std::ptrdiff_t>(end - p, 7);
    std::memcpy(out, "000000", 6);
    for (; p < limit && digitOf(*p) <= 9; ++p) {
        zero = zero && *p == '0';
        out[p - decimals] = *p;  // a seventh lands in the room after the six, and is turned down
    }
    return p - decimals == 7 ? nullptr : p;
}

// The same, eight bytes at a time (digits.h): the decimals are the bulk of every coordinate
// line, and a word holds them all, so the word is padded and stored whole; measured about half
// the instructions of the byte loop on a line's four decimals.
inline const char* printDecimalsByWords(const char* p, const char* begin, const char* end, char* out, bool& zero) {
    constexpr std::uint64_t zeros = 0x3030303030303030u;
    const std::uint64_t word = digits::load(p, begin, end);
    const unsigned count = digits::leading(word);
    if (count > 6) return nullptr;
    const std::uint64_t kept = (std::uint64_t{1} << (8 * count)) - 1;
    const std::uint64_t padded = (word & kept) | (zeros & ~kept);
    std::memcpy(out, &padded, sizeof padded);
    zero = zero && padded == zeros;
    return p + count;
}

inline const char* printDecimals(const char* p, const char* begin, const char* end, char* out, bool& zero) {
    if constexpr (digits::wordsWork) {
        return printDecimalsByWords(p, begin, end, out, zero);
    } else {
        return printDecimalsByBytes(p, end, out, zero);
    }
}

// Reads a plain number at p, in the line begin..end, and prints it at out, moving out past what it
// printed; returns where the number ends, or nullptr. index: its tile index on its axis, -1 off
// the grid.
inline const char* readAndPrintNumber(const char* p, const char* begin, const char* end, char*& out, NumberForm& form,
                                      int& index) {
    const bool negative = p < end && *p == '-';
    *out = '-';
    out += negative ? 1 : 0;
    p += negative ? 1 : 0;
    const char* integer = p;
    unsigned value = 0;
    *out = '0';  // what a number without integer digits prints
    if (p < end && digitOf(*p) <= 9) {
        value = digitOf(*p);
        *out++ = *p++;
        if (p < end && digitOf(*p) <= 9) {
            if (value != 1 || digitOf(*p) > 5) return nullptr;  // a leading zero, or 16 and more
            value = 10 + digitOf(*p);
            *out++ = *p++;
        }
    } else {
        ++out;
    }
    form.integerDigits = static_cast<unsigned>(p - integer);
    std::memcpy(out, ".000000", 7);  // the decimals of a number without them; fixed size, so no call
    ++out;
    bool zero = value == 0;
    form.decimalDigits = 0;
    if (p < end && *p == '.') {
        const char* decimals = ++p;
        p = printDecimals(decimals, begin, end, out, zero);
        if (p == nullptr) return nullptr;
        form.decimalDigits = static_cast<unsigned>(p - decimals);
    }
    out += 6;
    if (form.integerDigits + form.decimalDigits == 0) return nullptr;
    index = !negative ? static_cast<int>(value) : zero ? 0 : -1;  // minus zero is on the grid
    return p;
}

inline const char* skipBlanks(const char* p, const char* end) {
    while (p < end && isBlank(*p)) ++p;
    return p;
}

// A number as printing gives it, six decimals after an integer part: so the text is its print.
inline bool printsAsItIs(NumberForm form) { return form.integerDigits > 0 && form.decimalDigits == 6; }

}  // namespace plain_detail

// Reads a coordinate line's text, from its "vt" to its line end, and prints it. Returns false
// for any other form.
inline bool readPlainUvLine(std::string_view text, PlainUvLine& plain) {
    using namespace plain_detail;
    const char* line = text.data();
    const char* end = line + text.size();
    if (text.size() < 3 || line[0] != 'v' || line[1] != 't' || !isBlank(line[2])) return false;
    const char* p = skipBlanks(line + 3, end);
    bool singleBlanks = p == line + 3 && line[2] == ' ';  // and none after the numbers
    char* out = plain.text;
    std::memcpy(out, "vt ", 3);
    out += 3;
    NumberForm u;
    NumberForm v;
    int uIndex = 0;
    int vIndex = 0;
    const char* afterU = readAndPrintNumber(p, line, end, out, u, uIndex);
    if (afterU == nullptr) return false;
    p = skipBlanks(afterU, end);
    if (p == afterU) return false;
    singleBlanks = singleBlanks && p == afterU + 1 && afterU[0] == ' ';
    *out++ = ' ';
    const char* afterV = readAndPrintNumber(p, line, end, out, v, vIndex);
    if (afterV == nullptr) return false;
    p = skipBlanks(afterV, end);
    if (p != end) return false;
    singleBlanks = singleBlanks && p == afterV;
    plain.size = static_cast<std::uint8_t>(out - plain.text);
    plain.tile = uIndex < 0 || vIndex < 0 ? std::nullopt : std::optional<Tile>(Tile{uIndex, vIndex});
    plain.printed = singleBlanks && printsAsItIs(u) && printsAsItIs(v);
    return true;
}

// Writes the line as printing its numbers gives it, without a line end, and returns its size:
// at most maxPrintedPlainLine bytes. Writes maxPrintedPlainLine bytes, of fixed size so no call.
inline std::size_t printPlainUvLine(const PlainUvLine& plain, char* out) {
    std::memcpy(out, plain.text, maxPrintedPlainLine);
    return plain.size;
}

}  // namespace quorvane
