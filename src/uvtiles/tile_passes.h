// Writing tile files in passes over the source, maxOpenTileFiles files a pass, for any handler
// of the line splitter that writes tile files. A handler provides add, empty, passOn, texCoord,
// finish and abandon, as TileFileSet does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "obj_lines.h"
#include "platform/temporary_file.h"
#include "source_reader.h"
#include "split.h"
#include "split_source.h"
#include "split_steps.h"

namespace quorvane {

struct PassTiles {
    std::size_t first;  // index into the call's tiles
    std::size_t last;   // one past the end
};

// One pass over the source, writing the files of up to maxOpenTileFiles tiles.
template <class Files>
class TilePass {
public:
    TilePass(SplitSource& source, const std::string& outputPrefix, const std::vector<Tile>& tiles, PassTiles pass,
             const SplitOptions& options, const SplitObserver& observer)
        : source_(source), outputPrefix_(outputPrefix), tiles_(tiles), pass_(pass), options_(options),
          observer_(observer) {}

    // Writes the tiles of the pass into files in one read of the source; adds the completed files
    // to written and the failures, in the order they happened, to failures.
    void run(Files& files, std::vector<std::string>& written, std::vector<SplitFailure>& failures) {
        if (auto failure = createFiles(files)) failures.push_back(std::move(*failure));
        if (files.empty()) return;
        if (auto failure = copySource(files)) {
            files.abandon();
            failures.push_back(std::move(*failure));
            return;
        }
        if (auto failure = files.finish(written)) failures.push_back(std::move(*failure));
    }

private:
    std::string pathOf(std::size_t index) const { return outputPrefix_ + options_.names.fileName(tiles_[index]); }

    // Creates the pass's tile files in order, up to the first that cannot be created.
    std::optional<SplitFailure> createFiles(Files& files) {
        for (std::size_t i = pass_.first; i < pass_.last; ++i) {
            std::string path = pathOf(i);
            if (observer_) observer_(TileFileStarted{path});
            if (auto error = files.add(tiles_[i], path, source_.path())) {
                return SplitFailure{SplitFailure::Step::CreateTile, std::move(path), error};
            }
        }
        return std::nullopt;
    }

    // Reads the bytes the scan read, from the start, into the files; fails when they are no
    // longer there or no longer the same.
    std::optional<SplitFailure> copySource(Files& files) {
        if (auto failure = source_.rewind()) return failure;
        ObjLineSplitter splitter(files);
        SourcePass pass;
        pass.expectedSize = source_.size();
        pass.exactSize = true;
        pass.stopRequested = options_.stopRequested;
        if (observer_) {
            pass.onBlock = [&](std::uint64_t done) {
                observer_(SplitProgress{SplitProgress::Stage::Writing, done, source_.size(), pass_.first + 1,
                                        pass_.last, tiles_.size()});
            };
        }
        std::uint64_t bytesRead = 0;
        if (const auto error = streamSource(source_.file(), splitter, pass, bytesRead)) {
            return source_.readFailure(error);
        }
        return source_.checkUnchanged();
    }

    SplitSource& source_;
    const std::string& outputPrefix_;
    const std::vector<Tile>& tiles_;
    PassTiles pass_;
    const SplitOptions& options_;
    const SplitObserver& observer_;
};

// Removes what a split killed before it could clean up left of these tiles' files.
void removeStaleTileFiles(const std::string& outputPrefix, const std::vector<Tile>& tiles, const TileNames& names);

// Writes the tiles' files in passes; makeFiles(capacity) makes a pass's handler. Stops after
// the first pass with a failure.
template <class MakeFiles>
WriteResult writeInPasses(SplitSource& source, const std::string& outputPrefix, const std::vector<Tile>& tiles,
                          const SplitOptions& options, const SplitObserver& observer, MakeFiles makeFiles) {
    WriteResult result;
    if (tiles.empty()) return result;
    removeStaleTileFiles(outputPrefix, tiles, options.names);
    for (std::size_t first = 0; first < tiles.size() && result.failures.empty(); first += maxOpenTileFiles) {
        const PassTiles pass{first, std::min(first + maxOpenTileFiles, tiles.size())};
        auto files = makeFiles(pass.last - pass.first);
        using Files = decltype(files);
        TilePass<Files>(source, outputPrefix, tiles, pass, options, observer).run(files, result.writtenFiles,
                                                                                  result.failures);
    }
    return result;
}

}  // namespace quorvane
