// Which UV tiles a mesh's texture coordinates occupy, and how many coordinates each holds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "uv_pair.h"

namespace quorvane {

struct TileCount {
    Tile tile;
    std::uint64_t coordinates = 0;
};

class TileGrid {
public:
    TileGrid() : columns_(tilesPerAxis) {}

    void mark(UvPair uv) { mark(gridTileOf(uv), 1); }
    // Counts coordinates of one tile, or off the grid.
    void mark(std::optional<Tile> tile, std::uint64_t count) {
        if (tile) {
            auto& column = columns_[static_cast<std::size_t>(tile->u)];
            if (!column) column = std::make_unique<std::uint64_t[]>(tilesPerAxis);  // zeros
            column[static_cast<std::size_t>(tile->v)] += count;
        } else {
            outside_ += count;
        }
    }

    // Adds the counts of another grid, such as one of another part of the same text.
    void add(const TileGrid& other);

    // Coordinates whose tile lies outside 0..511 on either axis.
    std::uint64_t coordinatesOutside() const { return outside_; }
    // The occupied tiles by increasing u, and for one u by increasing v.
    std::vector<TileCount> occupiedTiles() const;

private:
    // Counts by v for each u, made when the column gets its first coordinate: a mesh occupies
    // few of the 512 x 512 tiles.
    std::vector<std::unique_ptr<std::uint64_t[]>> columns_;
    std::uint64_t outside_ = 0;
};

}  // namespace quorvane
