#include "split.h"

#include "messages.h"

namespace quorvane {

std::string describe(const SplitFailure& failure) {
    const char* what = "";
    switch (failure.step) {
    case SplitFailure::Step::OpenSource: what = "cannot open the source "; break;
    case SplitFailure::Step::ReadSource: what = "cannot read the source "; break;
    case SplitFailure::Step::CreateTile: what = "cannot create the tile file "; break;
    case SplitFailure::Step::WriteTile: what = "cannot write the tile file "; break;
    }
    return what + failure.path + ": " + failure.cause.message();
}

SplitResult splitUvTiles(const std::string& sourcePath, const std::string& outputPrefix,
                         TileFileFormat format, const SplitObserver& observer) {
    SplitResult result;
    ScanResult scan = readUvTiles(sourcePath, observer);
    if (scan.failure) {
        result.failure = std::move(scan.failure);
        return result;
    }
    result.tiles = scan.grid.occupiedTiles();
    result.coordinatesOutside = scan.grid.coordinatesOutside();
    if (result.coordinatesOutside > 0) observer.say(messages::outsideGrid(result.coordinatesOutside));

    std::vector<Tile> tiles;
    tiles.reserve(result.tiles.size());
    for (const TileCount& occupied : result.tiles) tiles.push_back(occupied.tile);
    WriteResult written = writeTileFiles(sourcePath, outputPrefix, tiles, format, observer);
    result.writtenFiles = std::move(written.writtenFiles);
    result.failure = std::move(written.failure);
    return result;
}

}  // namespace quorvane
