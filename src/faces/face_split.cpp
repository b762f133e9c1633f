#include "face_split.h"

#include <algorithm>

#include "face_scan.h"
#include "uvtiles/split_source.h"
#include "uvtiles/split_steps.h"

namespace quorvane {

namespace {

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

SplitResult splitUvTilesByFaces(const std::string& sourcePath, const std::string& outputPrefix,
                                const SplitOptions& options, const SplitObserver& observer) {
    SplitSource source;
    if (auto failure = source.open(sourcePath)) {
        SplitResult result;
        result.failures.push_back(std::move(*failure));
        return result;
    }
    if (observer) observer(SourceOpened{sourcePath});
    return splitByFaces(source, outputPrefix, options, observer);
}

}  // namespace quorvane
