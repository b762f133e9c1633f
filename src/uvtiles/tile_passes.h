// Writing tile files in passes over the source, maxOpenTileFiles files a pass, for any handler
// of the line splitter that writes a range of a pass's files. A handler provides passOn, texCoord
// and endText, as TileFileSet does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "obj_lines.h"
#include "pass_outputs.h"
#include "platform/temporary_file.h"
#include "source_reader.h"
#include "split.h"
#include "split_source.h"
#include "split_steps.h"
#include "worker_threads.h"

namespace quorvane {

struct PassTiles {
    std::size_t first;  // index into the call's tiles
    std::size_t last;   // one past the end
};

// One pass over the source, writing the files of up to maxOpenTileFiles tiles. The files are
// created in order on the calling thread (so the events telling of them keep their order), then
// written by up to `threads` threads, each reading the source on its own and writing a range of
// the files, then completed in order on the calling thread.
template <class MakeHandler>
class TilePass {
public:
    // prewritten: a tile file written already, taken over if its tile is in this pass.
    TilePass(SplitSource& source, const std::string& outputPrefix, const std::vector<Tile>& tiles, PassTiles pass,
             const SplitOptions& options, const SplitObserver& observer, ThreadBudget threads,
             std::optional<PrewrittenTile>& prewritten, MakeHandler& makeHandler)
        : source_(source), outputPrefix_(outputPrefix), tiles_(tiles), pass_(pass), options_(options),
          observer_(observer), threads_(threads), prewritten_(prewritten), makeHandler_(makeHandler) {}

    // Writes the tiles of the pass; adds the completed files to written and the failures, in the
    // order they happened, to failures.
    void run(std::vector<std::string>& written, std::vector<SplitFailure>& failures) {
        PassOutputs outputs(source_.size(), pass_.last - pass_.first, options_.syncToDisk);
        if (auto failure = createFiles(outputs)) failures.push_back(std::move(*failure));
        if (outputs.empty()) return;
        if (auto failure = writeFiles(outputs)) {
            outputs.abandon();
            failures.push_back(std::move(*failure));
            return;
        }
        if (auto failure = outputs.finish(written)) failures.push_back(std::move(*failure));
    }

private:
    std::string pathOf(std::size_t index) const { return outputPrefix_ + options_.names.fileName(tiles_[index]); }
    bool stopAsked() const { return options_.stopRequested && options_.stopRequested(); }

    // Creates the pass's tile files in order, up to the first that cannot be created; takes over
    // the one written already. If its writing failed, it is dropped as if it had failed here.
    std::optional<SplitFailure> createFiles(PassOutputs& outputs) {
        std::optional<SplitFailure> failure;
        std::error_code prewrittenError;
        std::size_t prewrittenIndex = 0;
        for (std::size_t i = pass_.first; i < pass_.last && !failure; ++i) {
            std::string path = pathOf(i);
            if (observer_) observer_(TileFileStarted{path});
            std::error_code error;
            if (prewritten_ && prewritten_->tile == tiles_[i]) {
                error = outputs.adopt(*prewritten_, path, source_.path());
                if (!error) {
                    prewrittenError = prewritten_->writeError;
                    prewrittenIndex = outputs.size() - 1;
                }
            } else {
                error = outputs.add(tiles_[i], path, source_.path());
            }
            if (error) failure = SplitFailure{SplitFailure::Step::CreateTile, std::move(path), error};
        }
        if (prewrittenError) outputs.drop(prewrittenIndex, prewrittenError);
        return failure;
    }

    // Every range of files written in a read of the source of its own, the first on this
    // thread; fails when a read failed or the source is no longer as the scan saw it.
    std::optional<SplitFailure> writeFiles(PassOutputs& outputs) {
        std::vector<std::size_t> toWrite;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            if (!outputs.prewritten(i)) toWrite.push_back(i);
        }
        if (toWrite.empty()) return source_.checkUnchanged();
        const std::size_t count = writersFor(toWrite.size());
        const std::vector<std::error_code> errors = runOnThreads(
            count, [&](std::size_t k) { return writeRange(outputs, rangeOf(k, count, toWrite), k == 0); });
        for (const std::error_code& error : errors) {
            if (error) return source_.readFailure(error);
        }
        return source_.checkUnchanged();
    }

    // No more writers than it takes to give each the same number of files (the slowest writer's
    // files set the time), nor than the bytes of tile files afford.
    std::size_t writersFor(std::size_t files) const {
        const std::size_t filesEach = (files + threads_.most - 1) / threads_.most;
        const std::size_t balanced = (files + filesEach - 1) / filesEach;
        if (threads_.minBytesEach == 0) return balanced;
        const std::uint64_t affordable = std::max<std::uint64_t>(1, source_.size() * files / threads_.minBytesEach);
        return static_cast<std::size_t>(std::min<std::uint64_t>(balanced, affordable));
    }

    // The k-th of count ranges with as many files to write each.
    static FileRange rangeOf(std::size_t k, std::size_t count, const std::vector<std::size_t>& toWrite) {
        const std::size_t first = k * toWrite.size() / count;
        const std::size_t last = (k + 1) * toWrite.size() / count;
        return {toWrite[first], toWrite[last - 1] + 1};
    }

    // Reads the bytes the scan read, from the start, into the range's files. Stops early, without
    // failing, once every file of the range is dropped. One range tells the progress.
    std::error_code writeRange(PassOutputs& outputs, FileRange range, bool tellsProgress) {
        auto handler = makeHandler_(outputs, range);
        ObjLineSplitter splitter(handler);
        SourcePass pass;
        pass.expectedSize = source_.size();
        pass.exactSize = true;
        const auto allDropped = [&] { return outputs.live() <= range.first; };
        pass.stopRequested = [&] { return stopAsked() || allDropped(); };
        if (observer_ && tellsProgress) {
            pass.onBlock = [&](std::uint64_t done) {
                observer_(SplitProgress{SplitProgress::Stage::Writing, done, source_.size(), pass_.first + 1,
                                        pass_.last, tiles_.size()});
            };
        }
        PositionalReader reader(source_.file());
        std::uint64_t bytesRead = 0;
        std::error_code error = streamSource(reader, splitter, pass, bytesRead);
        if (error == SplitError::stopped && !stopAsked() && allDropped()) return {};
        if (!error) handler.endText();
        return error;
    }

    SplitSource& source_;
    const std::string& outputPrefix_;
    const std::vector<Tile>& tiles_;
    PassTiles pass_;
    const SplitOptions& options_;
    const SplitObserver& observer_;
    ThreadBudget threads_;
    std::optional<PrewrittenTile>& prewritten_;
    MakeHandler& makeHandler_;
};

// Removes what a split killed before it could clean up left of these tiles' files.
void removeStaleTileFiles(const std::string& outputPrefix, const std::vector<Tile>& tiles, const TileNames& names);

// Writes the tiles' files in passes; makeHandler(outputs, range) makes the handler that writes a
// range of a pass's files. A file written already is taken over by its tile's pass. Stops after
// the first pass with a failure.
template <class MakeHandler>
WriteResult writeInPasses(SplitSource& source, const std::string& outputPrefix, const std::vector<Tile>& tiles,
                          const SplitOptions& options, const SplitObserver& observer, ThreadBudget threads,
                          std::optional<PrewrittenTile> prewritten, MakeHandler makeHandler) {
    WriteResult result;
    if (tiles.empty()) return result;
    removeStaleTileFiles(outputPrefix, tiles, options.names);
    for (std::size_t first = 0; first < tiles.size() && result.failures.empty(); first += maxOpenTileFiles) {
        const PassTiles pass{first, std::min(first + maxOpenTileFiles, tiles.size())};
        TilePass<MakeHandler>(source, outputPrefix, tiles, pass, options, observer, threads, prewritten, makeHandler)
            .run(result.writtenFiles, result.failures);
    }
    return result;
}

}  // namespace quorvane
