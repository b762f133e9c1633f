// A texture coordinate and the UV tile it falls in.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace quorvane {

struct UvPair {
    float u = 0.0f;
    float v = 0.0f;
};

// The tiles the library handles run from 0 to 511 on each axis.
inline constexpr int tilesPerAxis = 512;

// Index of the tile along one axis: the largest integer not greater than the coordinate.
using TileIndex = std::int32_t;

struct Tile {
    TileIndex u = 0;
    TileIndex v = 0;
    friend bool operator==(Tile, Tile) = default;
};

// A tile of 0..511 x 0..511 as one number, u * 512 + v: cells order tiles by u, then v.
using TileCell = std::int32_t;
inline TileCell cellOf(Tile tile) { return tile.u * tilesPerAxis + tile.v; }
inline Tile tileOfCell(TileCell cell) { return {cell / tilesPerAxis, cell % tilesPerAxis}; }

// Returns the tile index of c when it lies in 0..511, and -1 for everything else (negative
// values, 512 and above, infinities and NaN).
inline TileIndex gridIndexOf(float c) {
    const double below = std::floor(static_cast<double>(c));
    if (!(below >= 0.0 && below < tilesPerAxis)) return -1;
    return static_cast<TileIndex>(below);
}

// The tile of a coordinate, or nothing when either axis lies outside 0..511.
inline std::optional<Tile> gridTileOf(UvPair uv) {
    const Tile tile{gridIndexOf(uv.u), gridIndexOf(uv.v)};
    if (tile.u < 0 || tile.v < 0) return std::nullopt;
    return tile;
}

}  // namespace quorvane
