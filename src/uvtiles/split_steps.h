// The two steps of a split over one open source, for splitUvTiles and readUvTiles.
#pragma once

#include <string>
#include <vector>

#include "coordinate_owners.h"
#include "split.h"
#include "split_source.h"

namespace quorvane {

// Reads the whole source once and counts its texture coordinates by tile; fails when the source
// changed while it was read.
ScanResult scanSource(SplitSource& source, const std::function<bool()>& stopRequested, const SplitObserver& observer);

struct WriteResult {
    std::vector<std::string> writtenFiles;  // in the order they were completed
    std::vector<SplitFailure> failures;     // in the order they happened
};

// Writes the tile files of the tiles, maxOpenTileFiles of them for each pass over the source. A
// coordinate keeps its value in the file of its tile, or with owners in the files of its owners.
WriteResult writeTileFiles(SplitSource& source, const std::string& outputPrefix, const std::vector<Tile>& tiles,
                           const SplitOptions& options, const SplitObserver& observer,
                           const CoordinateOwners* owners = nullptr);

}  // namespace quorvane
