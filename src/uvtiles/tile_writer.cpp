#include <algorithm>

#include "obj_lines.h"
#include "platform/temporary_file.h"
#include "source_reader.h"
#include "split_steps.h"
#include "tile_file_set.h"

namespace quorvane {

namespace {

struct PassTiles {
    std::size_t first;  // index into the call's tiles
    std::size_t last;   // one past the end
};

// One pass over the source, writing up to maxOpenTileFiles tile files.
class TilePass {
public:
    TilePass(SplitSource& source, const std::string& outputPrefix, const std::vector<Tile>& tiles, PassTiles pass,
             const SplitOptions& options, const SplitObserver& observer, const CoordinateOwners* owners)
        : source_(source), outputPrefix_(outputPrefix), tiles_(tiles), pass_(pass), options_(options),
          observer_(observer), owners_(owners) {}

    // Writes the tiles of the pass in one read of the source; adds the completed files to written
    // and the failures, in the order they happened, to failures.
    void run(std::vector<std::string>& written, std::vector<SplitFailure>& failures);

private:
    std::string pathOf(std::size_t index) const { return outputPrefix_ + options_.names.fileName(tiles_[index]); }
    std::optional<SplitFailure> createFiles(TileFileSet& files);
    std::optional<SplitFailure> copySource(TileFileSet& files);

    SplitSource& source_;
    const std::string& outputPrefix_;
    const std::vector<Tile>& tiles_;
    PassTiles pass_;
    const SplitOptions& options_;
    const SplitObserver& observer_;
    const CoordinateOwners* owners_;
};

void TilePass::run(std::vector<std::string>& written, std::vector<SplitFailure>& failures) {
    TileFileSet files(options_.lineEnds, source_.size(), pass_.last - pass_.first, options_.syncToDisk, owners_,
                      options_.offsetCoordinates);
    if (auto failure = createFiles(files)) failures.push_back(std::move(*failure));
    if (files.empty()) return;

    if (auto failure = copySource(files)) {
        files.abandon();
        failures.push_back(std::move(*failure));
        return;
    }
    if (auto failure = files.finish(written)) failures.push_back(std::move(*failure));
}

// Creates the pass's tile files in order, up to the first that cannot be created.
std::optional<SplitFailure> TilePass::createFiles(TileFileSet& files) {
    for (std::size_t i = pass_.first; i < pass_.last; ++i) {
        std::string path = pathOf(i);
        if (observer_) observer_(TileFileStarted{path});
        if (auto error = files.add(tiles_[i], path, source_.path())) {
            return SplitFailure{SplitFailure::Step::CreateTile, std::move(path), error};
        }
    }
    return std::nullopt;
}

// Reads the bytes the scan read, from the start, into the files; fails when they are no longer
// there or no longer the same.
std::optional<SplitFailure> TilePass::copySource(TileFileSet& files) {
    if (auto failure = source_.rewind()) return failure;
    ObjLineSplitter splitter(files);
    SourcePass pass;
    pass.expectedSize = source_.size();
    pass.exactSize = true;
    pass.stopRequested = options_.stopRequested;
    if (observer_) {
        pass.onBlock = [&](std::uint64_t done) {
            observer_(SplitProgress{SplitProgress::Stage::Writing, done, source_.size(), pass_.first + 1, pass_.last,
                                    tiles_.size()});
        };
    }
    std::uint64_t bytesRead = 0;
    if (const auto error = streamSource(source_.file(), splitter, pass, bytesRead)) return source_.readFailure(error);
    return source_.checkUnchanged();
}

std::vector<std::string> fileNamesOf(const std::vector<Tile>& tiles, const TileNames& naming) {
    std::vector<std::string> names;
    names.reserve(tiles.size());
    for (const Tile& tile : tiles) names.push_back(naming.fileName(tile));
    return names;
}

}  // namespace

WriteResult writeTileFiles(SplitSource& source, const std::string& outputPrefix, const std::vector<Tile>& tiles,
                           const SplitOptions& options, const SplitObserver& observer,
                           const CoordinateOwners* owners) {
    WriteResult result;
    if (tiles.empty()) return result;
    // Left by a split that was killed before it could remove them; the prefix may end in part of
    // a file name, which then begins every tile file's name.
    const std::string firstPath = outputPrefix + options.names.fileName(tiles.front());
    const std::string namePrefix(fileNameOf(outputPrefix));
    std::vector<std::string> names = fileNamesOf(tiles, options.names);
    for (std::string& name : names) name.insert(0, namePrefix);
    removeStaleTemporaryFiles(folderOf(firstPath), names);

    for (std::size_t first = 0; first < tiles.size() && result.failures.empty(); first += maxOpenTileFiles) {
        const PassTiles pass{first, std::min(first + maxOpenTileFiles, tiles.size())};
        TilePass(source, outputPrefix, tiles, pass, options, observer, owners).run(result.writtenFiles, result.failures);
    }
    return result;
}

}  // namespace quorvane
