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
#include <system_error>
#include <vector>

#include "split.h"
#include "tile_output.h"
#include "uv_pair.h"

namespace quorvane {

// The files of a pass, in tile order, in index ranges: several threads may each write the files of
// one range at once (a file is written by one thread only). Creating, finishing and abandoning
// happen on one thread, before and after the writers.
struct FileRange {
    std::size_t first = 0;  // index of the first file
    std::size_t last = 0;   // one past the last
};

// A tile file written before its pass, by a pass of its own, handed to the pass that has its tile.
struct PrewrittenTile {
    Tile tile;
    std::unique_ptr<TileOutput> output;
    std::error_code writeError;  // the write that failed, if one did: the file is to be dropped
};

class PassOutputs {
public:
    // durable: the files' data reaches the disk before they take their names (see finish).
    PassOutputs(std::uint64_t sourceSize, std::size_t capacity, bool durable);

    // Creates the next tile's file; tiles come by u, then v.
    std::error_code add(Tile tile, std::string finalPath, const std::string& sourcePath);
    // Takes a file written before the pass as the next tile's, under its final path; the writers
    // pass it by. Fails as add does, leaving it with the caller.
    std::error_code adopt(PrewrittenTile& tile, std::string finalPath, const std::string& sourcePath);
    bool prewritten(std::size_t index) const { return files_[index].prewritten; }
    // For a file created before its tile was known, before any coordinate of that tile is written.
    void assignTile(std::size_t index, Tile tile) { files_[index].cell = quorvane::cellOf(tile); }
    // Hands over a file of this pass, written in full, to another pass.
    PrewrittenTile handOver(std::size_t index);
    bool empty() const { return files_.empty(); }
    std::size_t size() const { return files_.size(); }
    // Files below this index are still being written; the rest are dropped.
    std::size_t live() const { return live_.load(std::memory_order_acquire); }
    TileCell cellOf(std::size_t index) const { return files_[index].cell; }
    // The file of a tile's cell, or size() when the cell is not in this pass. hint, the answer
    // before, is tried first: neighbouring lines mostly share a tile.
    std::size_t fileOf(TileCell cell, std::size_t& hint) const;

    // Writes to one live file; a failure drops it and every later one.
    bool write(std::size_t index, const char* data, std::size_t size) {
        if (index >= live()) return false;
        TileOutput& output = *files_[index].output;
        if (output.fits(size)) {  // the common case, inline
            output.append(data, size);
            return true;
        }
        return writeOut(index, data, size);
    }
    // Ends the pass with a failure that is not any one file's: every file is dropped.
    void fail(SplitFailure failure);
    // Marks the file at index and every later one dropped; they are removed at the end, when no
    // writer can be writing them.
    void drop(std::size_t index, std::error_code error);

    // After the writers: completes the files that are whole, in order, and removes the rest;
    // returns the failure that dropped any, and adds the paths of the completed ones to written.
    // Each step is taken for all files before the next, so that a durable pass waits for the disk
    // about once.
    std::optional<SplitFailure> finish(std::vector<std::string>& written);
    // Removes every file: the pass could not read its source to the end.
    void abandon();

private:
    bool writeOut(std::size_t index, const char* data, std::size_t size);

    struct File {
        std::unique_ptr<TileOutput> output;
        TileCell cell;
        bool prewritten = false;
    };

    template <class Step>
    void completeEach(Step step);
    void discardDropped();

    bool durable_;
    std::size_t bufferSize_;  // of each tile file
    std::vector<File> files_;
    std::atomic<std::size_t> live_{0};
    std::mutex failureLock_;  // over failure_ and the lowering of live_
    std::optional<SplitFailure> failure_;
};

}  // namespace quorvane
