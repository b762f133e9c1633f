#include <algorithm>

#include "obj_lines.h"
#include "source_reader.h"
#include "split.h"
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
    TilePass(const std::string& sourcePath, const std::string& outputPrefix, const std::vector<Tile>& tiles,
             PassTiles pass, TileFileFormat format, const SplitObserver& observer)
        : sourcePath_(sourcePath), outputPrefix_(outputPrefix), tiles_(tiles), pass_(pass), format_(format),
          observer_(observer) {}

    // Writes the tiles of the pass in one read of the source; adds the completed files to written
    // and the failures, in the order they happened, to failures.
    void run(std::vector<std::string>& written, std::vector<SplitFailure>& failures);

private:
    std::string pathOf(std::size_t index) const { return outputPrefix_ + tileFileName(tiles_[index], format_.naming); }
    void announce(const std::string& path) const {
        if (observer_) observer_(TileFileStarted{path});
    }
    std::optional<SplitFailure> createFiles(TileFileSet& files);
    std::error_code copySource(File& source, TileFileSet& files);

    const std::string& sourcePath_;
    const std::string& outputPrefix_;
    const std::vector<Tile>& tiles_;
    PassTiles pass_;
    TileFileFormat format_;
    const SplitObserver& observer_;
};

void TilePass::run(std::vector<std::string>& written, std::vector<SplitFailure>& failures) {
    // The first tile file is announced before the source is opened, as when each tile file
    // reads it anew.
    announce(pathOf(pass_.first));
    File source;
    if (auto error = openForReading(sourcePath_, source)) {
        failures.push_back({SplitFailure::Step::OpenSource, sourcePath_, error});
        return;
    }
    TileFileSet files(format_.lineEnds, source.size(), pass_.last - pass_.first);
    if (auto failure = createFiles(files)) failures.push_back(std::move(*failure));
    if (files.empty()) return;

    if (auto error = copySource(source, files)) {
        files.abandon();
        failures.push_back({SplitFailure::Step::ReadSource, sourcePath_, error});
        return;
    }
    if (auto failure = files.finish(written)) failures.push_back(std::move(*failure));
}

// Creates the pass's tile files in order, up to the first that cannot be created.
std::optional<SplitFailure> TilePass::createFiles(TileFileSet& files) {
    for (std::size_t i = pass_.first; i < pass_.last; ++i) {
        std::string path = pathOf(i);
        if (i > pass_.first) announce(path);  // the first was announced before the source was opened
        if (auto error = files.add(tiles_[i], path, sourcePath_)) {
            return SplitFailure{SplitFailure::Step::CreateTile, std::move(path), error};
        }
    }
    return std::nullopt;
}

std::error_code TilePass::copySource(File& source, TileFileSet& files) {
    ObjLineSplitter splitter(files);
    std::function<void(std::uint64_t)> onBlock;
    if (observer_) {
        onBlock = [&](std::uint64_t done) {
            observer_(SplitProgress{SplitProgress::Stage::Writing, done, source.size(), pass_.first + 1, pass_.last,
                                    tiles_.size()});
        };
    }
    return streamSource(source, splitter, onBlock);
}

}  // namespace

WriteResult writeTileFiles(const std::string& sourcePath, const std::string& outputPrefix,
                           const std::vector<Tile>& tiles, TileFileFormat format,
                           const SplitObserver& observer) {
    WriteResult result;
    for (std::size_t first = 0; first < tiles.size() && result.failures.empty(); first += maxOpenTileFiles) {
        const PassTiles pass{first, std::min(first + maxOpenTileFiles, tiles.size())};
        TilePass(sourcePath, outputPrefix, tiles, pass, format, observer).run(result.writtenFiles, result.failures);
    }
    return result;
}

}  // namespace quorvane
