#include <algorithm>

#include "messages.h"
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

// Writes the tiles first..last in one pass over the source.
std::optional<SplitFailure> writeOnePass(const std::string& sourcePath, const std::string& outputPrefix,
                                         const std::vector<Tile>& tiles, PassTiles pass,
                                         TileFileFormat format, const SplitObserver& observer,
                                         std::vector<std::string>& written) {
    // "writing: " comes before the source is opened, as when each tile file reads it anew.
    const std::string firstPath = outputPrefix + tileFileName(tiles[pass.first], format.naming);
    observer.say(messages::writing(firstPath));
    File source;
    if (auto error = openForReading(sourcePath, source)) {
        observer.say(messages::cannotOpen(sourcePath));
        return SplitFailure{SplitFailure::Step::OpenSource, sourcePath, error};
    }
    TileFileSet files(format.lineEnds, source.size());
    std::optional<SplitFailure> createFailure;
    for (std::size_t i = pass.first; i < pass.last; ++i) {
        std::string path = i == pass.first ? firstPath : outputPrefix + tileFileName(tiles[i], format.naming);
        if (i > pass.first) observer.say(messages::writing(path));
        if (auto error = files.add(tiles[i], path, sourcePath)) {
            observer.say(messages::cannotOpen(path));
            createFailure = SplitFailure{SplitFailure::Step::CreateTile, std::move(path), error};
            break;
        }
    }
    if (files.empty()) return createFailure;

    ObjLineSplitter splitter(files);
    std::function<void(std::uint64_t)> onBlock;
    if (observer.progress) {
        onBlock = [&](std::uint64_t done) {
            observer.progress({SplitProgress::Stage::Writing, done, source.size(), pass.first + 1,
                               pass.last, tiles.size()});
        };
    }
    if (auto error = streamSource(source, splitter, onBlock)) {
        files.abandon();
        observer.say(messages::cannotRead(sourcePath));
        return SplitFailure{SplitFailure::Step::ReadSource, sourcePath, error};
    }
    if (auto failure = files.finish(written)) {
        observer.say(messages::cannotWrite(failure->path));
        return failure;
    }
    return createFailure;
}

}  // namespace

WriteResult writeTileFiles(const std::string& sourcePath, const std::string& outputPrefix,
                           const std::vector<Tile>& tiles, TileFileFormat format,
                           const SplitObserver& observer) {
    WriteResult result;
    for (std::size_t first = 0; first < tiles.size() && !result.failure; first += maxOpenTileFiles) {
        const PassTiles pass{first, std::min(first + maxOpenTileFiles, tiles.size())};
        result.failure = writeOnePass(sourcePath, outputPrefix, tiles, pass, format, observer,
                                      result.writtenFiles);
    }
    return result;
}

}  // namespace quorvane
