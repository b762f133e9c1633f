/*
 * Walks the grid's columns, skipping any never made, both to list the occupied tiles and to merge
 * another grid's counts into this one.
 */
#include "tile_grid.h"

namespace quorvane {

std::vector<TileCounts> TileGrid::occupied() const {
    std::vector<TileCounts> tiles;
    for (std::int32_t u = 0; u < tilesPerAxis; ++u) {
        const auto& column = columns_[static_cast<std::size_t>(u)];
        if (!column) continue;
        for (std::int32_t v = 0; v < tilesPerAxis; ++v) {
            TileCounts counts = column[static_cast<std::size_t>(v)];
            // A tile whose coordinates and faces are both zero is left out, whatever its other
            // counts.
            if (counts.coordinates == 0 && counts.faces == 0) continue;
            // The stored counts hold no tile of their own: it is set from the loop position, which
            // also orders the list by u then v.
            counts.tile = {u, v};
            tiles.push_back(counts);
        }
    }
    return tiles;
}

void TileGrid::add(const TileGrid& other) {
    for (std::size_t u = 0; u < columns_.size(); ++u) {
        const auto& theirs = other.columns_[u];
        if (!theirs) continue;
        for (std::size_t v = 0; v < static_cast<std::size_t>(tilesPerAxis); ++v) {
            const TileCounts& counts = theirs[v];
            if (counts.coordinates == 0 && counts.faces == 0) continue;
            // at makes this grid's column on first use, so only columns the other grid filled get
            // made here.
            TileCounts& mine = at({static_cast<std::int32_t>(u), static_cast<std::int32_t>(v)});
            mine.coordinates += counts.coordinates;
            mine.onBorder += counts.onBorder;
            mine.faces += counts.faces;
            mine.spanningFaces += counts.spanningFaces;
        }
    }
    outside_ += other.outside_;
}

}  // namespace quorvane
