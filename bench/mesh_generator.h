#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Writes a host-like OBJ mesh of about `bytes` bytes whose texture coordinates are spread
// evenly over `tiles` UV tiles (u = t mod 10, v = t div 10): v, vt, vn, g, usemtl and f lines.
// Coordinates have four decimals, so no printed value is a rounding tie.
void generateMesh(const std::string& path, std::uint64_t bytes, int tiles);

}  // namespace bench
