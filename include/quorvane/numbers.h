// Numbers as the tile files print them, the same in every locale and on every platform.
#pragma once

#include <cstddef>

namespace quorvane {

// Longest text formatFixed6 writes: a sign, 39 integer digits, the point and six decimals.
inline constexpr std::size_t maxFixed6Length = 48;

// Writes value as printf's "%f" of the value widened to double would, except that a value
// exactly halfway between two six-decimal results is rounded away from zero (0.0078125 is
// 0.007813). Returns the number of characters written (no NUL).
std::size_t formatFixed6(float value, char* out);

}  // namespace quorvane
