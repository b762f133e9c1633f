#include "tile_grid.h"

namespace quorvane {

std::vector<TileCount> TileGrid::occupiedTiles() const {
    std::vector<TileCount> occupied;
    for (TileIndex u = 0; u < tilesPerAxis; ++u) {
        for (TileIndex v = 0; v < tilesPerAxis; ++v) {
            const Tile tile{u, v};
            if (const std::uint64_t count = coordinatesIn(tile); count > 0) {
                occupied.push_back({tile, count});
            }
        }
    }
    return occupied;
}

}  // namespace quorvane
