#include "split.h"

namespace quorvane {

namespace {

std::vector<Tile> tilesOf(const std::vector<TileCount>& occupied) {
    std::vector<Tile> tiles;
    tiles.reserve(occupied.size());
    for (const TileCount& count : occupied) tiles.push_back(count.tile);
    return tiles;
}

}  // namespace

SplitResult splitUvTiles(const std::string& sourcePath, const std::string& outputPrefix,
                         TileFileFormat format, const SplitObserver& observer) {
    SplitResult result;
    ScanResult scan = readUvTiles(sourcePath, observer);
    if (scan.failure) {
        result.failures.push_back(std::move(*scan.failure));
        return result;
    }
    result.tiles = scan.grid.occupiedTiles();
    result.coordinatesOutside = scan.grid.coordinatesOutside();
    if (result.coordinatesOutside > 0 && observer) observer(CoordinatesOutsideGrid{result.coordinatesOutside});

    WriteResult written = writeTileFiles(sourcePath, outputPrefix, tilesOf(result.tiles), format, observer);
    result.writtenFiles = std::move(written.writtenFiles);
    result.failures = std::move(written.failures);
    return result;
}

}  // namespace quorvane
