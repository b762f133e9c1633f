// The faces of a mesh judged by tile, which spans a tile line, which cannot be read: the words
// of the face report (quorvane/faces.h).
//
// A face is an "f" line, or an "l" line that carries texture indices. Its tile is the tile that
// holds the centre of the bounding box of its texture coordinates; it spans tiles when one of
// its coordinates lies outside that tile's closed square [u, u+1] x [v, v+1] (a coordinate
// exactly on a tile line lies in both neighbours' squares).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quorvane/error.h"
#include "quorvane/tiles.h"

namespace quorvane {

struct TileCounts {
    Tile tile;
    std::uint64_t coordinates = 0;    // texture coordinates lying in the tile
    std::uint64_t onBorder = 0;       // of those, on a tile line (u or v whole)
    std::uint64_t faces = 0;          // faces whose tile it is
    std::uint64_t spanningFaces = 0;  // of those, faces reaching outside its square
};

// A face worth showing: one that spans tiles, or one that cannot be judged.
struct ListedFace {
    enum class Kind { Spanning, Bad };
    Kind kind = Kind::Spanning;
    std::uint64_t line = 0;          // counted from 1
    ElementProblem problem;          // Bad: what is wrong
    std::vector<Tile> tiles;         // the tiles its coordinates lie in, by u then v
    std::vector<UvPair> coordinates; // its first listedCorners coordinates, in order
    std::size_t corners = 0;         // how many it has in all
};
inline constexpr std::size_t listedCorners = 16;

struct FaceReport {
    std::vector<TileCounts> tiles;  // tiles with coordinates or faces, by u then v
    std::uint64_t coordinates = 0;
    std::uint64_t coordinatesOutside = 0;  // in no tile 0 to 511
    std::uint64_t coordinatesOnBorder = 0;
    std::uint64_t faces = 0;               // every face read, of every kind
    std::uint64_t spanningFaces = 0;
    std::uint64_t badFaces = 0;
    std::uint64_t untexturedFaces = 0;
    std::uint64_t facesOutside = 0;        // centre in no tile 0 to 511
    std::vector<ListedFace> listed;        // the first ones, by line
};

struct FaceReportOptions {
    std::size_t listLimit = 0;  // faces to list
    // Told every face in a tile 0 to 511 (not the untextured, bad or outside ones) as it is
    // judged: its tile, whether it spans tiles, and its coordinates.
    // With onFace, the source is read on one thread, whatever RunOptions::threads says.
    std::function<void(Tile tile, bool spans, const std::vector<UvPair>& coordinates)> onFace;
};

}  // namespace quorvane
