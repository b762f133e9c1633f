// Reading and printing the numbers of texture-coordinate lines, the same in every locale and
// on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "uv_pair.h"

namespace quorvane {

// Reads one decimal number the way strtof reads it in the "C" locale: optional white space, an
// optional sign, digits with an optional point and exponent, or inf, infinity or nan in any
// case. A number beyond the float range reads as an infinity, a number too small as zero.
// On success sets value, moves text past the number and returns true.
bool readNumber(const char*& text, const char* end, float& value);

// Reads the numbers of a texture-coordinate line from the text that follows its "vt": a first
// number and, if it is readable, a second one. Returns how many were read (0, 1 or 2); a
// missing second number leaves v at 0.
int readUvNumbers(const char* text, const char* end, UvPair& uv);

// Longest text formatFixed6 writes: a sign, 39 integer digits, the point and six decimals.
inline constexpr std::size_t maxFixed6Length = 48;

// Writes value as printf's "%f" of the value widened to double would, except that a value
// exactly halfway between two six-decimal results is rounded away from zero. Returns the
// number of characters written (no NUL).
std::size_t formatFixed6(float value, char* out);

// How a line ends: a line feed, a carriage return and a line feed, or a lone carriage return.
enum class LineEnd : std::uint8_t { Lf, CrLf, Cr };
inline std::string_view lineEndText(LineEnd end) {
    switch (end) {
    case LineEnd::CrLf: return "\r\n";
    case LineEnd::Cr: return "\r";
    case LineEnd::Lf: break;
    }
    return "\n";
}

// Writes "vt U V" and the line end. Returns the number of characters written.
inline constexpr std::size_t maxUvLineLength = 3 + 2 * maxFixed6Length + 1 + 2;
std::size_t formatUvLine(UvPair uv, LineEnd end, char* out);

}  // namespace quorvane
