#include "split.h"

#include <algorithm>

#include "faces/face_scan.h"
#include "split_steps.h"

namespace quorvane {

namespace {

std::vector<Tile> tilesOf(const std::vector<TileCount>& occupied) {
    std::vector<Tile> tiles;
    tiles.reserve(occupied.size());
    for (const TileCount& count : occupied) tiles.push_back(count.tile);
    return tiles;
}

class SplitErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "quorvane split"; }
    std::string message(int condition) const override {
        switch (static_cast<SplitError>(condition)) {
        case SplitError::sourceChanged: return "the source changed during the split";
        case SplitError::stopped: return "stopped on request";
        }
        return "unknown split error";
    }
};

// The tile files of the faces: the face scan decides the tiles and which keep each coordinate.
SplitResult splitByFaces(SplitSource& source, const std::string& outputPrefix, const SplitOptions& options,
                         const SplitObserver& observer) {
    SplitResult result;
    FaceScanOptions scanOptions;
    scanOptions.keepOwners = true;
    scanOptions.stopRequested = options.stopRequested;
    FaceScanResult scan = scanFaces(source, scanOptions, observer);
    if (scan.failure) {
        result.failures.push_back(std::move(*scan.failure));
        return result;
    }
    for (const Tile& tile : scan.splitTiles) {
        const auto counted = std::find_if(scan.report.tiles.begin(), scan.report.tiles.end(),
                                          [&](const FaceTileCounts& counts) { return counts.tile == tile; });
        result.tiles.push_back({tile, counted == scan.report.tiles.end() ? 0 : counted->coordinates});
    }
    result.coordinatesOutside = scan.report.coordinatesOutside;
    if (result.coordinatesOutside > 0 && observer) observer(CoordinatesOutsideGrid{result.coordinatesOutside});
    WriteResult written = writeTileFiles(source, outputPrefix, scan.splitTiles, options, observer, &scan.owners);
    result.writtenFiles = std::move(written.writtenFiles);
    result.failures = std::move(written.failures);
    return result;
}

}  // namespace

const std::error_category& splitErrorCategory() {
    static const SplitErrorCategory category;
    return category;
}

SplitResult splitUvTiles(const std::string& sourcePath, const std::string& outputPrefix,
                         const SplitOptions& options, const SplitObserver& observer) {
    SplitResult result;
    SplitSource source;
    if (auto failure = source.open(sourcePath)) {
        result.failures.push_back(std::move(*failure));
        return result;
    }
    if (observer) observer(SourceOpened{sourcePath});
    if (options.rule == TileRule::Faces) return splitByFaces(source, outputPrefix, options, observer);
    ScanResult scan = scanSource(source, options.stopRequested, observer);
    if (scan.failure) {
        result.failures.push_back(std::move(*scan.failure));
        return result;
    }
    result.tiles = scan.grid.occupiedTiles();
    result.coordinatesOutside = scan.grid.coordinatesOutside();
    if (result.coordinatesOutside > 0 && observer) observer(CoordinatesOutsideGrid{result.coordinatesOutside});

    WriteResult written = writeTileFiles(source, outputPrefix, tilesOf(result.tiles), options, observer);
    result.writtenFiles = std::move(written.writtenFiles);
    result.failures = std::move(written.failures);
    return result;
}

}  // namespace quorvane
