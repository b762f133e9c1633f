/*
 * Lists and merges the per-column tile counts of a TileGrid, whose columns exist only once they
 * hold a coordinate.
 */
#include "tile_grid.h"

namespace quorvane {

std::vector<TileCount> TileGrid::occupiedTiles() const {
    std::vector<TileCount> occupied;
    for (TileIndex u = 0; u < tilesPerAxis; ++u) {
        const auto& column = columns_[static_cast<std::size_t>(u)];
        // A column never allocated holds no coordinates, so all of its v entries are skipped at
        // once.
        if (!column) continue;
        for (TileIndex v = 0; v < tilesPerAxis; ++v) {
            if (const std::uint64_t count = column[static_cast<std::size_t>(v)]; count > 0) {
                occupied.push_back({{u, v}, count});
            }
        }
    }
    return occupied;
}

void TileGrid::add(const TileGrid& other) {
    for (std::size_t u = 0; u < columns_.size(); ++u) {
        const auto& theirs = other.columns_[u];
        if (!theirs) continue;
        auto& column = columns_[u];
        // A zeroed column is made only where the other grid has one, so the sum stays as sparse as
        // its inputs.
        if (!column) column = std::make_unique<std::uint64_t[]>(tilesPerAxis);
        for (std::size_t v = 0; v < static_cast<std::size_t>(tilesPerAxis); ++v) column[v] += theirs[v];
    }
    outside_ += other.outside_;
}

}  // namespace quorvane
