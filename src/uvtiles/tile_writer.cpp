#include <algorithm>
#include <thread>

#include "first_tile_file.h"
#include "platform/temporary_file.h"
#include "split_steps.h"
#include "tile_file_set.h"
#include "tile_passes.h"

namespace quorvane {

namespace {

std::vector<std::string> fileNamesOf(const std::vector<Tile>& tiles, const TileNames& naming) {
    std::vector<std::string> names;
    names.reserve(tiles.size());
    for (const Tile& tile : tiles) names.push_back(naming.fileName(tile));
    return names;
}

}  // namespace

ThreadBudget threadBudgetFor(const SplitOptions& options) {
    if (options.writerThreads > 0) return {options.writerThreads, 0};  // as many as asked for
    // Read once for the process: the system reads a file for it, which a small mesh's call feels.
    static const unsigned cores = std::thread::hardware_concurrency();
    const unsigned most = options.maxWriterThreads > 0 ? options.maxWriterThreads : std::clamp(cores, 1u, maxDefaultThreads);
    return {most, minBytesPerThread};
}

void removeStaleTileFiles(const std::string& outputPrefix, const std::vector<Tile>& tiles, const TileNames& names) {
    // The prefix may end in part of a file name, which then begins every tile file's name.
    const std::string firstPath = outputPrefix + names.fileName(tiles.front());
    const std::string namePrefix(fileNameOf(outputPrefix));
    std::vector<std::string> fileNames = fileNamesOf(tiles, names);
    // A first tile's file left by a dead split has the placeholder's temporary name, whatever its tile.
    fileNames.push_back(names.fileName(firstTilePlaceholder));
    for (std::string& name : fileNames) name.insert(0, namePrefix);
    removeStaleTemporaryFiles(folderOf(firstPath), fileNames);
}

WriteResult writeTileFiles(SplitSource& source, const std::string& outputPrefix, const std::vector<Tile>& tiles,
                           const SplitOptions& options, const SplitObserver& observer,
                           const CoordinateOwners* owners, std::optional<PrewrittenTile> prewritten) {
    return writeInPasses(source, outputPrefix, tiles, options, observer, threadBudgetFor(options), std::move(prewritten),
                         [&](PassOutputs& outputs, FileRange files) {
                             return TileFileSet(outputs, files, options.lineEnds, owners, options.offsetCoordinates);
                         });
}

}  // namespace quorvane
