#include "tile_names.h"

namespace quorvane {

std::string tileUvName(Tile tile) {
    std::string name = "u";
    name += std::to_string(tile.u);
    name += "_v";
    name += std::to_string(tile.v);
    return name;
}

std::string tileLabel(Tile tile) {
    return hasUdimNumber(tile) ? std::to_string(udimNumber(tile)) : tileUvName(tile);
}

std::string tileFileName(Tile tile, TileNaming naming) {
    std::string name = "tile_";
    name += naming == TileNaming::Udim ? tileLabel(tile) : tileUvName(tile);
    name += ".obj";
    return name;
}

}  // namespace quorvane
