// One mesh in memory, its faces sorted into parts: each face's part is the name the template
// gives its tile (the face report's rule) and its material. The one-file formats (glTF, USD,
// OBJ with materials) are written from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tiles/tile_grid.h"
#include "platform/large_blocks.h"
#include "platform/source.h"
#include "quorvane/error.h"
#include "quorvane/tiles.h"

namespace quorvane {

// A corner's line of a kind, from 0, or none.
inline constexpr std::uint32_t noMeshLine = std::numeric_limits<std::uint32_t>::max();

struct MeshCorner {
    std::uint32_t vertex = 0;
    std::uint32_t coordinate = noMeshLine;
    std::uint32_t normal = noMeshLine;
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct MeshPart {
    std::string name;      // the template's name for the first tile (by u, then v) of its faces,
                           // and the first material of that tile's faces that it holds
    std::string material;  // that material's "usemtl" name; empty under none
    Tile tile;             // that tile: noTile for untextured faces and those outside the tiles
    std::size_t faces = 0;
    std::size_t corners = 0;
    bool textured = false;      // some face has texture coordinates
    bool allHaveNormals = true;  // every corner has a normal
};

// A face that is left out: fewer than three corners, or a position or texture coordinate that is
// infinite or not a number.
inline constexpr std::uint32_t noPart = std::numeric_limits<std::uint32_t>::max();

struct MeshParts {
    LargeVector<Vec3> positions;      // "v" lines
    LargeVector<UvPair> coordinates;  // "vt" lines that hold a number
    LargeVector<Vec3> normals;        // "vn" lines
    LargeVector<MeshCorner> corners;  // every face's, in order
    LargeVector<std::size_t> faceStarts;    // a face's first corner; one more at the end
    LargeVector<std::uint32_t> faceParts;   // a face's part, or noPart
    LargeVector<TileCell> faceTiles;        // a face's tile (noTile's cell: in none)
    std::vector<MeshPart> parts;            // ordered by their first face's tile (by u, then v;
                                            // noTile last), then by material, first used first
    std::uint64_t facesLeftOut = 0;         // faces of one or two corners
    std::uint64_t facesNotFinite = 0;       // faces with a position or coordinate not finite
    std::uint64_t linesAndPointsLeftOut = 0;
    std::uint64_t unusedLines = 0;          // "v", "vt" and "vn" lines no face kept uses

    std::size_t faces() const { return faceStarts.size() - 1; }
    bool kept(std::size_t face) const { return faceParts[face] != noPart; }
    std::size_t cornersOf(std::size_t face) const { return faceStarts[face + 1] - faceStarts[face]; }
};

// The tile a face's coordinates move from with the offset: its own, or tile (0, 0), which moves
// nothing, for a face in no tile.
inline TileCell offsetCellOf(const MeshParts& mesh, std::size_t face) {
    return mesh.faceTiles[face] == cellOf(noTile) ? cellOf(Tile{0, 0}) : mesh.faceTiles[face];
}

// Reads the whole mesh: positions, coordinates and normals as floats, every face's corners, and
// its part by names (for a source of sourceFileName). Memory: 12 bytes per vertex and normal, 8
// per coordinate, 12 per corner, 16 per face (12 on 32-bit builds). Fails with Errc::badElement, naming the line, for a
// face that cannot be read or refers to no line (see ElementProblem), with
// Errc::tooManyElements for more than 4,294,967,294 lines of a kind (or faces), and with
// Errc::stopped.
Result<MeshParts> readMeshParts(const Source& source, const TileNames& names, const std::function<bool()>& stopRequested);

// The faces in the order of their parts, each part's in source order; faces left out last.
std::vector<std::uint32_t> facesByPart(const MeshParts& mesh);

}  // namespace quorvane
