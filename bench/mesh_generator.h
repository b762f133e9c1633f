#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Writes a host-like OBJ mesh of about `bytes` bytes: v, vt, vn, g, usemtl and f lines. The faces
// come in groups of up to 5000 (fewer where the tiles need more groups), each with its own g and usemtl line and its texture coordinates in one
// tile; the groups take the `tiles` UV tiles in turn (u = t mod 10, v = t div 10). Coordinates
// have four decimals, so no printed value is a rounding tie.
void generateMesh(const std::string& path, std::uint64_t bytes, int tiles);

}  // namespace bench
