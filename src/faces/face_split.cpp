/*
 * Splits a source into tile files by the face rule. splitUvTilesByFaces opens the source and
 * reports it, then splitByFaces scans the faces and writes the files. The scan keeps either the
 * owners of each coordinate (a plain split) or everything per-tile meshes need
 * (TileContent::OwnFaces), never both. The scan decides the tiles. Writing then goes one of two
 * ways: the owners are handed to writeTileFiles, or OwnFaceFiles is used in each pass.
 */
#include "face_split.h"

#include <algorithm>

#include "face_scan.h"
#include "own_face_files.h"
#include "uvtiles/split_source.h"
#include "uvtiles/split_steps.h"
#include "uvtiles/tile_passes.h"

namespace quorvane {

namespace {

}  // namespace

std::optional<SplitFailure> ownFacesFailure(const FaceScanResult& scan, const std::string& sourcePath) {
    const MeshElements& elements = scan.elements;
    if (elements.badElement) {
        const ListedFace& bad = *elements.badElement;
        return SplitFailure{SplitFailure::Step::ReadSource, sourcePath, make_error_code(SplitError::badElement),
                            "line " + std::to_string(bad.line) + ": " + bad.problem};
    }
    if (elements.tooManyForOneTile) {
        return SplitFailure{SplitFailure::Step::ReadSource, sourcePath, make_error_code(SplitError::tooManyElements), {}};
    }
    return std::nullopt;
}

namespace {

WriteResult writeOwnFaceFiles(SplitSource& source, const std::string& outputPrefix, const FaceScanResult& scan,
                              const SplitOptions& options, const SplitObserver& observer) {
    // Each pass gets its own OwnFaceFiles for its range of files; the lambda holds scan and source
    // by reference, so both must outlive writeInPasses.
    return writeInPasses(source, outputPrefix, scan.splitTiles, options, observer, threadBudgetFor(options), std::nullopt,
                         [&](PassOutputs& outputs, FileRange files) {
                             return OwnFaceFiles(scan, options, outputs, files, source.path());
                         });
}

// The tile files of the faces: the face scan decides the tiles and which keep each coordinate.
SplitResult splitByFaces(SplitSource& source, const std::string& outputPrefix, const SplitOptions& options,
                         const SplitObserver& observer) {
    SplitResult result;
    const bool ownFaces = options.content == TileContent::OwnFaces;
    FaceScanOptions scanOptions;
    // Exactly one of the two is kept, so a plain split does not pay for element cells and
    // renumbering.
    scanOptions.keepOwners = !ownFaces;
    scanOptions.keepElements = ownFaces;
    scanOptions.stopRequested = options.stopRequested;
    FaceScanResult scan = scanFaces(source, scanOptions, observer);
    // Checked only when the scan itself did not fail, so a scan failure is the one reported.
    if (!scan.failure && ownFaces) scan.failure = ownFacesFailure(scan, source.path());
    if (scan.failure) {
        result.failures.push_back(std::move(*scan.failure));
        return result;
    }
    for (const Tile& tile : scan.splitTiles) {
        const auto counted = std::find_if(scan.report.tiles.begin(), scan.report.tiles.end(),
                                          [&](const FaceTileCounts& counts) { return counts.tile == tile; });
        // A split tile with no entry in the report's counts is listed with 0 coordinates.
        result.tiles.push_back({tile, counted == scan.report.tiles.end() ? 0 : counted->coordinates});
    }
    result.coordinatesOutside = scan.report.coordinatesOutside;
    if (result.coordinatesOutside > 0 && observer) observer(CoordinatesOutsideGrid{result.coordinatesOutside});
    WriteResult written = ownFaces ? writeOwnFaceFiles(source, outputPrefix, scan, options, observer)
                                   : writeTileFiles(source, outputPrefix, scan.splitTiles, options, observer, &scan.owners);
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
