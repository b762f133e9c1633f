/*
 * Implements PassOutputs. add and adopt append files in tile order and publish the new count
 * through live_. Writers find a file by cell with fileOf and write through writeOut once its
 * buffer is full. fail, drop and a failed write lower live_ under failureLock_ and record a
 * failure. finish completes the files below live() one step at a time and discards the rest;
 * abandon discards every file.
 */
#include "pass_outputs.h"

#include <algorithm>

#include "platform/temporary_file.h"
#include "source_reader.h"

namespace quorvane {

namespace {

constexpr std::size_t outputBufferSize = 64 * 1024;

}  // namespace

// A small source's tile files fit their buffers, with room for coordinates printed longer.
PassOutputs::PassOutputs(std::uint64_t sourceSize, std::size_t capacity, bool durable)
    : durable_(durable), bufferSize_(bufferSizeFor(sourceSize + sourceSize / 2, outputBufferSize)) {
    files_.reserve(capacity);
}

std::error_code PassOutputs::add(Tile tile, std::string finalPath, const std::string& sourcePath) {
    auto output = std::make_unique<TileOutput>(std::move(finalPath), bufferSize_);
    // On failure the output is destroyed here; nothing is appended and live_ is unchanged.
    if (auto error = output->create(sourcePath)) return error;
    files_.push_back({std::move(output), quorvane::cellOf(tile)});
    live_.store(files_.size(), std::memory_order_release);
    return {};
}

std::error_code PassOutputs::adopt(PrewrittenTile& tile, std::string finalPath, const std::string& sourcePath) {
    // On failure tile.output has not been moved, so the caller still owns it.
    if (auto error = tile.output->retarget(std::move(finalPath), sourcePath)) return error;
    files_.push_back({std::move(tile.output), quorvane::cellOf(tile.tile), true});
    live_.store(files_.size(), std::memory_order_release);
    return {};
}

PrewrittenTile PassOutputs::handOver(std::size_t index) {
    // A file at or past live() was dropped, so it carries the cause of the failure that dropped
    // it.
    const std::error_code error = index < live() ? std::error_code{} : failure_->cause;
    return {tileOfCell(files_[index].cell), std::move(files_[index].output), error};
}

// The files come by u, then v, as their cells do.
std::size_t PassOutputs::fileOf(TileCell cell, std::size_t& hint) const {
    if (hint < files_.size() && files_[hint].cell == cell) return hint;
    const auto found = std::lower_bound(files_.begin(), files_.end(), cell,
                                        [](const File& file, TileCell wanted) { return file.cell < wanted; });
    // When the cell is absent, size() is returned and hint is left unchanged.
    if (found == files_.end() || found->cell != cell) return files_.size();
    hint = static_cast<std::size_t>(found - files_.begin());
    return hint;
}

bool PassOutputs::writeOut(std::size_t index, const char* data, std::size_t size) {
    if (auto error = files_[index].output->write(data, size)) {
        drop(index, error);
        return false;
    }
    return true;
}

void PassOutputs::fail(SplitFailure failure) {
    const std::lock_guard<std::mutex> lock(failureLock_);
    // live_ falls to 0 whatever it was, and this failure replaces any earlier one.
    live_.store(0, std::memory_order_release);
    failure_ = std::move(failure);
}

std::optional<SplitFailure> PassOutputs::finish(std::vector<std::string>& written) {
    // Each step for every live file, in order; a file whose step fails is dropped with every
    // later one, so the earlier ones still complete.
    completeEach([this](TileOutput& output) { return output.endWriting(durable_); });
    if (durable_) completeEach([](TileOutput& output) { return output.waitForDisk(); });
    completeEach([](TileOutput& output) { return output.publish(); });
    discardDropped();
    const std::size_t live = this->live();
    for (std::size_t i = 0; i < live; ++i) written.push_back(files_[i].output->finalPath());
    if (durable_ && live > 0) {
        const std::string& last = files_[live - 1].output->finalPath();
        // The files are whole and in place; only their names might not survive a power cut.
        if (auto error = syncFolder(folderOf(last))) failure_ = SplitFailure{SplitFailure::Step::WriteTile, last, error};
    }
    return failure_;
}

template <class Step>
void PassOutputs::completeEach(Step step) {
    // live() is read again on each turn, because drop lowers it. The first failure ends this step,
    // and later steps reach only the files below it.
    for (std::size_t i = 0; i < live(); ++i) {
        if (auto error = step(*files_[i].output)) {
            drop(i, error);
            return;
        }
    }
}

void PassOutputs::abandon() {
    live_.store(0, std::memory_order_release);
    discardDropped();
}

void PassOutputs::drop(std::size_t index, std::error_code error) {
    const std::lock_guard<std::mutex> lock(failureLock_);
    // Only a file below live() can lower it. After drop(5) and then drop(2), live is 2 and the
    // failure is file 2's; a later drop(7) is ignored.
    if (index >= live()) return;
    failure_ = SplitFailure{SplitFailure::Step::WriteTile, files_[index].output->finalPath(), error};
    live_.store(index, std::memory_order_release);
}

void PassOutputs::discardDropped() {
    for (std::size_t i = live(); i < files_.size(); ++i) files_[i].output->discard();
}

}  // namespace quorvane
