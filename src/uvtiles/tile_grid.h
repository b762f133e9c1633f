// Which UV tiles a mesh's texture coordinates occupy, and how many coordinates each holds.
#pragma once

#include <cstdint>
#include <vector>

#include "uv_pair.h"

namespace quorvane {

struct TileCount {
    Tile tile;
    std::uint64_t coordinates = 0;
};

class TileGrid {
public:
    TileGrid() : counts_(static_cast<std::size_t>(tilesPerAxis) * tilesPerAxis, 0) {}

    void mark(UvPair uv) {
        if (const auto tile = gridTileOf(uv)) {
            ++counts_[cellOf(*tile)];
        } else {
            ++outside_;
        }
    }

    std::uint64_t coordinatesIn(Tile tile) const { return counts_[cellOf(tile)]; }
    // Coordinates whose tile lies outside 0..511 on either axis.
    std::uint64_t coordinatesOutside() const { return outside_; }
    // The occupied tiles by increasing u, and for one u by increasing v.
    std::vector<TileCount> occupiedTiles() const;

private:
    static std::size_t cellOf(Tile tile) {
        return static_cast<std::size_t>(tile.u) * tilesPerAxis + static_cast<std::size_t>(tile.v);
    }

    std::vector<std::uint64_t> counts_;
    std::uint64_t outside_ = 0;
};

}  // namespace quorvane
