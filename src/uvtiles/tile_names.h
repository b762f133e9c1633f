// Names of the tile files.
#pragma once

#include <string>

#include "uv_pair.h"

namespace quorvane {

enum class TileNaming {
    Udim,     // "tile_1001.obj": 1001 + u + 10 v
    UvIndex,  // "tile_u0_v0.obj"
};

// UDIM numbers hold u from 0 to 9 only; a tile further right would take the number of a tile
// above another one, so it keeps its u/v name.
inline bool hasUdimNumber(Tile tile) { return tile.u >= 0 && tile.u < 10 && tile.v >= 0; }
inline int udimNumber(Tile tile) { return 1001 + tile.u + 10 * tile.v; }

// "u0_v0".
std::string tileUvName(Tile tile);
// The UDIM number where the tile has one, its u/v name otherwise.
std::string tileLabel(Tile tile);
// "tile_1001.obj" or "tile_u0_v0.obj".
std::string tileFileName(Tile tile, TileNaming naming);

}  // namespace quorvane
