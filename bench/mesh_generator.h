#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Writes a host-like OBJ mesh of about `bytes` bytes: v, vt, vn, g, usemtl and f lines. The faces
// come in groups of up to 5000 (fewer where the tiles need more groups), each with its own g and usemtl line and its texture coordinates in one
// tile; the groups take the `tiles` UV tiles in turn (u = t mod 10, v = t div 10). Coordinates
// have four decimals, so no printed value is a rounding tie.
void generateMesh(const std::string& path, std::uint64_t bytes, int tiles);

// The same mesh in other shapes, for the lines a writer finds hardest.
enum class MeshShape {
    Sections,     // every v, then every vt, every vn and every face, as above
    Interleaved,  // each vertex's v, vt and vn lines together, then the faces
    Crlf,         // as Sections, with CR LF line ends
    LongFaces,    // as Sections, with faces of 30 corners
    Quads,        // as Sections, with quads "f v/vt/vn ..." whose three indices differ (a
                  // coordinate index turned within the quad, one normal a quad)
};
void generateMesh(const std::string& path, std::uint64_t bytes, int tiles, MeshShape shape);

}  // namespace bench
