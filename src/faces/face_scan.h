// The face-aware scan: texture coordinates and the faces that use them, judged by tile.
//
// A face's tile is the tile holding the centre of the bounding box of its texture coordinates.
// It spans tiles when one of its coordinates lies outside that tile's closed square
// [u, u+1] x [v, v+1]; a coordinate exactly on a border lies in both neighbours' squares.
// Coordinates are the very lines the split rewrites, numbered from 1 in their order; "f" lines,
// and "l" lines that carry texture indices, are the faces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "element_line.h"
#include "uvtiles/coordinate_owners.h"
#include "uvtiles/split.h"
#include "uvtiles/uv_pair.h"

namespace quorvane {

struct FaceTileCounts {
    Tile tile;
    std::uint64_t coordinates = 0;    // coordinates in the tile by the coordinate rule
    std::uint64_t onBorder = 0;       // of those, lying exactly on a tile line (u or v whole)
    std::uint64_t faces = 0;          // faces whose tile it is
    std::uint64_t spanningFaces = 0;  // of those, faces reaching outside its square
};

// A face worth showing: one that spans tiles, or one that cannot be judged.
struct ListedFace {
    enum class Kind { Spanning, Bad };
    Kind kind = Kind::Spanning;
    std::uint64_t line = 0;            // counted from 1
    std::string problem;               // Bad: what is wrong
    std::vector<Tile> tiles;           // the tiles its coordinates lie in, by u then v
    std::vector<UvPair> coordinates;   // its coordinates, in order (the first listedCorners)
    std::size_t corners = 0;           // how many it has in all
};

inline constexpr std::size_t listedCorners = 16;

struct FaceReport {
    std::vector<FaceTileCounts> tiles;  // tiles with coordinates or faces, by u then v
    std::uint64_t lines = 0;
    std::uint64_t coordinates = 0;
    std::uint64_t coordinatesOutside = 0;  // in no tile 0..511
    std::uint64_t coordinatesOnBorder = 0;
    std::uint64_t faces = 0;               // every face read, of every kind
    std::uint64_t spanningFaces = 0;
    std::uint64_t badFaces = 0;
    std::uint64_t untexturedFaces = 0;
    std::uint64_t facesOutside = 0;        // centre in no tile 0..511
    std::vector<ListedFace> listed;        // the first ones, by line
};

// A face as it is judged, for a caller that draws faces.
struct JudgedFace {
    Tile tile;
    bool spans = false;
    const std::vector<UvPair>& coordinates;
};

// For per-tile meshes that hold only their faces: the file each element goes to, and where its
// vertices, coordinates and normals are needed. Elements are the "f", "l" and "p" lines. A face
// goes to its tile's file; the rest (untextured faces and lines, points, faces outside the
// tiles) go to the file of the first tile, so that every element is in exactly one file.
struct MeshElements {
    std::vector<TileCell> elementCells;  // for each element line, in order, its file's tile
    CoordinateOwners vertices;           // "v" lines, numbered by tile
    CoordinateOwners normals;            // "vn" lines, numbered by tile
    // "o" and "g" lines: the tiles with elements before the next "o" (for an "o") or the next
    // "g" or "o" (for a "g"). One with no element at all is used by no tile.
    CoordinateOwners groups;
    // An element that cannot be renumbered, if any: it makes per-tile meshes impossible.
    std::optional<ListedFace> badElement;
    bool tooManyForOneTile = false;  // a tile would hold 2^32 - 1 elements of a kind or more
};

struct FaceScanOptions {
    std::size_t listLimit = 0;    // faces to list
    bool keepOwners = false;      // fill FaceScanResult::owners, for a split by faces
    // Also fill FaceScanResult::elements (and owners, numbered by tile), for per-tile meshes.
    // splitTiles are then the tiles of faces only.
    bool keepElements = false;
    // Told every face in a tile 0..511 (not the untextured, bad or outside ones); may be empty.
    std::function<void(const JudgedFace&)> onFace;
    std::function<bool()> stopRequested;
};

struct FaceScanResult {
    FaceReport report;
    CoordinateOwners owners;     // keepOwners only
    std::vector<Tile> splitTiles;  // keepOwners only: tiles of faces, and of coordinates no face uses
    MeshElements elements;       // keepElements only
    std::optional<SplitFailure> failure;
};

class SplitSource;

// Reads the source once (twice when a face refers to a coordinate further down) and judges
// every face. Memory: 8 bytes per texture coordinate (its two floats), 4 more with keepOwners,
// 8 bytes per face that refers forward, and counts by tile (16 KiB for each column of 512 tiles
// in use). keepElements adds 8 bytes per texture coordinate, vertex and normal (its first tile
// and its number there), 4 per element line and per group line, 20 for each further tile that
// uses a coordinate, vertex or normal, and 8 more per element that refers forward.
FaceScanResult scanFaces(SplitSource& source, const FaceScanOptions& options, const SplitObserver& observer);
FaceScanResult readFaces(const std::string& sourcePath, const FaceScanOptions& options, const SplitObserver& observer);
// The same scan over a text in memory, fed in blocks of blockSize: for tests and fuzzing.
FaceScanResult scanFaceText(std::string_view text, std::size_t blockSize, const FaceScanOptions& options);

}  // namespace quorvane
