// The tile files one pass over the source writes, as a group: created in order, written by
// index, completed together. When one fails, it and every later one in the pass are dropped,
// while the earlier ones are finished: the result is what writing them one after another would
// leave, however many threads write them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tiles/tile_grid.h"
#include "output/tile_output.h"

namespace quorvane {

// A range of the pass's files by index: several threads may each write the files of one range
// at once (a file is written by one thread only). Creating, finishing and abandoning happen on
// one thread, before and after the writers.
struct FileRange {
    std::size_t first = 0;
    std::size_t last = 0;  // one past the last
};

class PassFiles {
public:
    // durable: the files' data reaches the disk before they take their names (see finish).
    PassFiles(std::uint64_t sourceSize, std::size_t capacity, bool durable);

    // Creates the next tile's file; tiles come by u, then v. sourceId: see TileOutput::create.
    Result<void> add(Tile tile, std::string finalPath, const std::string& sourcePath, const FileId* sourceId = nullptr);
    // The next tile's file with its buffer alone, of the largest size, written before its file
    // is made (see TileOutput::prepare): a write that does not fit drops it, as a failing write
    // would. createPrepared makes the files.
    void addPrepared(Tile tile, std::string finalPath);
    // Makes the prepared files, in order, up to the first that cannot be made, which is dropped
    // with every later one; gives that failure.
    Result<void> createPrepared(const std::string& sourcePath, const FileId* sourceId);
    bool empty() const { return files_.empty(); }
    std::size_t size() const { return files_.size(); }
    TileCell cellOf(std::size_t index) const { return files_[index].cell; }
    // The file of a tile's cell, or size() when the cell is not in this pass. hint, the answer
    // before, is tried first: neighbouring lines mostly share a tile.
    std::size_t fileOf(TileCell cell, std::size_t& hint) const {
        if (hint < files_.size() && files_[hint].cell == cell) return hint;  // the common case, inline
        return searchFileOf(cell, hint);
    }
    // Files below this index are still being written; the rest are dropped.
    std::size_t live() const { return live_.load(std::memory_order_acquire); }

    // Writes to a live file, and does nothing to a dropped one; a failure drops it and every
    // later one, and finish reports it.
    void write(std::size_t index, const char* data, std::size_t size) {
        if (index >= live()) return;
        TileOutput& output = *files_[index].output;
        if (output.fits(size)) {  // the common case, inline
            output.append(data, size);
            return;
        }
        writeOut(index, data, size);
    }
    // The same, for data whose array may be read whole past size: copied in one fixed-size
    // copy where it fits, which a short line's write is cheaper as than a copy of its size.
    template <std::size_t room>
    void writeFromRoom(std::size_t index, const char (&data)[room], std::size_t size) {
        if (index >= live()) return;
        TileOutput& output = *files_[index].output;
        if (output.fits(room)) {
            output.appendFromRoom(data, size);
            return;
        }
        writeOut(index, data, size);
    }
    // Ends the pass with a failure that is not any one file's: every file is dropped.
    void fail(Error error);

    // After the writers: completes the files that are whole, in order, and removes the rest.
    // Gives how many were completed (the first ones), and the failure that dropped the rest.
    // Each step is taken for all files before the next, so that a durable pass waits for the
    // disk about once.
    Result<std::size_t> finish();
    // Removes every file: the pass could not read its source to the end.
    void abandon();

private:
    void writeOut(std::size_t index, const char* data, std::size_t size);
    std::size_t searchFileOf(TileCell cell, std::size_t& hint) const;
    // Marks the file at index and every later one dropped; they are removed at the end, when
    // no writer can be writing them.
    void drop(std::size_t index, Error error);
    template <class Step>
    void completeEach(Step step);
    void discardDropped();

    struct File {
        std::unique_ptr<TileOutput> output;
        TileCell cell;
    };

    bool durable_;
    std::size_t bufferSize_;  // of each tile file
    std::vector<File> files_;
    std::atomic<std::size_t> live_{0};
    std::mutex failureLock_;  // over failure_ and the lowering of live_
    std::optional<Error> failure_;
};

// A small source's only tile file, made in memory as the source was scanned (see
// scanSmallSource): its buffer holds the whole file, and its file is made when it is written.
class PreparedTileFile {
public:
    PreparedTileFile(std::uint64_t sourceSize, bool durable) : files(sourceSize, 1, durable) {}

    PassFiles files;
};

}  // namespace quorvane
