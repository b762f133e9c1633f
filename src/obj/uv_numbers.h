// Reading and printing the numbers of texture-coordinate lines, the same in every locale and
// on every platform (formatFixed6, which the tool prints too, is declared in quorvane/numbers.h).
#pragma once

#include <cstddef>
#include <string_view>

#include "obj_reader.h"
#include "quorvane/numbers.h"
#include "quorvane/tiles.h"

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
inline int readUvNumbers(std::string_view words, UvPair& uv) { return readUvNumbers(words.data(), words.data() + words.size(), uv); }

// Writes value - by as formatFixed6 writes a value: the difference taken exactly, then rounded
// once to six decimals. by is a tile index, 0 to 511.
std::size_t formatMovedFixed6(float value, int by, char* out);

// Writes "vt U V" and the line end (none for None), each number moved by the tile's index on
// its axis (see formatMovedFixed6; tile (0, 0) moves nothing). Returns the number of characters
// written.
inline constexpr std::size_t maxUvLineLength = 3 + 2 * maxFixed6Length + 1 + 2;
std::size_t formatUvLine(UvPair uv, LineEnd end, char* out, Tile movedBy = {0, 0});

}  // namespace quorvane
