/*
 * Runs a whole split by coordinates: it opens the source, scans it once while the scan may write
 * the first tile's file, and then hands the occupied tiles to the tile writer along with that
 * prewritten file. An open or scan failure ends the call with only that failure recorded.
 * Otherwise the grid's counts, the written files and the writer's failures come back together in
 * one SplitResult. The error category that words each SplitError is defined here too.
 */
#include "split.h"

#include "split_steps.h"

namespace quorvane {

namespace {

// Drops the counts and keeps the tiles in the order occupiedTiles gave them (u, then v), which is
// the order writeTileFiles receives them in.
std::vector<Tile> tilesOf(const std::vector<TileCount>& occupied) {
    std::vector<Tile> tiles;
    tiles.reserve(occupied.size());
    for (const TileCount& count : occupied) tiles.push_back(count.tile);
    return tiles;
}

class SplitErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "quorvane split"; }
    // Each SplitError value maps to a fixed message. A number with no enumerator falls through the
    // switch to the generic text below.
    std::string message(int condition) const override {
        switch (static_cast<SplitError>(condition)) {
        case SplitError::sourceChanged: return "the source changed during the split";
        case SplitError::stopped: return "stopped on request";
        case SplitError::badElement: return "a face, line or point cannot be split into tile meshes";
        case SplitError::tooManyElements: return "a tile would hold more elements than can be numbered";
        }
        return "unknown split error";
    }
};

}  // namespace

// The function-local static gives one category object for the process, so error codes compare
// equal across calls; std::error_category compares by address.
const std::error_category& splitErrorCategory() {
    static const SplitErrorCategory category;
    return category;
}

SplitResult splitUvTiles(const std::string& sourcePath, const std::string& outputPrefix,
                         const SplitOptions& options, const SplitObserver& observer) {
    SplitResult result;
    SplitSource source;
    // A source that cannot be opened ends the split before any event is raised, leaving the result
    // with no tiles.
    if (auto failure = source.open(sourcePath)) {
        result.failures.push_back(std::move(*failure));
        return result;
    }
    if (observer) observer(SourceOpened{sourcePath});
    std::optional<PrewrittenTile> firstTile;
    // firstTile is filled only when the scan wrote a tile file as it read. It is moved into the
    // writer so that tile is taken over rather than written again.
    ScanResult scan = scanWritingFirstTile(source, outputPrefix, options, observer, firstTile);
    if (scan.failure) {
        result.failures.push_back(std::move(*scan.failure));
        return result;
    }
    result.tiles = scan.grid.occupiedTiles();
    result.coordinatesOutside = scan.grid.coordinatesOutside();
    if (result.coordinatesOutside > 0 && observer) observer(CoordinatesOutsideGrid{result.coordinatesOutside});

    WriteResult written =
        writeTileFiles(source, outputPrefix, tilesOf(result.tiles), options, observer, nullptr, std::move(firstTile));
    result.writtenFiles = std::move(written.writtenFiles);
    // Assignment, not append: every earlier failure has already returned, so only the writer's
    // failures can be here.
    result.failures = std::move(written.failures);
    return result;
}

}  // namespace quorvane
