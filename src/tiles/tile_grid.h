// Counts by UV tile: the coordinate scan's and the face scan's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "quorvane/face_report.h"
#include "quorvane/tiles.h"

namespace quorvane {

// A tile of 0..511 x 0..511 as one number, u * 512 + v: cells order tiles by u, then v.
using TileCell = std::int32_t;
inline TileCell cellOf(Tile tile) { return tile.u * tilesPerAxis + tile.v; }
inline Tile tileOfCell(TileCell cell) { return {cell / tilesPerAxis, cell % tilesPerAxis}; }

// The counts of the 512 x 512 tiles, a column of 512 made when a tile of its u is first
// counted: a mesh occupies few of them, and a small mesh should not pay for all.
class TileGrid {
public:
    TileGrid() : columns_(tilesPerAxis) {}

    TileCounts& at(Tile tile) {
        auto& column = columns_[static_cast<std::size_t>(tile.u)];
        if (!column) column = std::make_unique<TileCounts[]>(tilesPerAxis);
        return column[static_cast<std::size_t>(tile.v)];
    }
    // Counts coordinates of one tile, or outside the tiles.
    void countCoordinates(std::optional<Tile> tile, std::uint64_t count) {
        if (tile) {
            at(*tile).coordinates += count;
        } else {
            outside_ += count;
        }
    }
    std::uint64_t coordinatesOutside() const { return outside_; }

    // Adds the counts of another grid, such as one of another part of the same text.
    void add(const TileGrid& other);
    // The tiles with coordinates or faces, by u then v.
    std::vector<TileCounts> occupied() const;

private:
    std::vector<std::unique_ptr<TileCounts[]>> columns_;
    std::uint64_t outside_ = 0;
};

}  // namespace quorvane
