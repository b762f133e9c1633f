/*
 * Keeps a pass's tile files in one vector in the order they were added, with the atomic live_
 * marking the first dropped index. Writers append to buffers; a failed write, a failed creation or
 * fail() lowers live_, so later writes to those files do nothing. finish() then runs each
 * completion step over every live file, discards the dropped ones and, for a durable pass, syncs a
 * folder. Files are removed only in discardDropped, after the writers.
 */
#include "pass_files.h"

#include <algorithm>

namespace quorvane {

namespace {

constexpr std::size_t outputBufferSize = 64 * 1024;
// E.g. a 1,000-byte source gives 1,500, raised to 4096; a 100,000-byte one gives 150,000, cut to
// 65,536.
constexpr std::size_t smallestBufferSize = 4096;

}  // namespace

// A small source's tile files fit their buffers, with room for coordinates printed longer.
PassFiles::PassFiles(std::uint64_t sourceSize, std::size_t capacity, bool durable)
    : durable_(durable),
      bufferSize_(static_cast<std::size_t>(
          std::clamp<std::uint64_t>(sourceSize + sourceSize / 2, smallestBufferSize, outputBufferSize))) {
    files_.reserve(capacity);
}

Result<void> PassFiles::add(Tile tile, std::string finalPath, const std::string& sourcePath, const FileId* sourceId) {
    auto output = std::make_unique<TileOutput>(std::move(finalPath), bufferSize_);
    // A file that cannot be created is not added, so size() and live() stay as they were.
    if (auto created = output->create(sourcePath, sourceId); !created.ok()) return created;
    files_.push_back({std::move(output), quorvane::cellOf(tile)});
    // The release store pairs with the acquire load in live().
    live_.store(files_.size(), std::memory_order_release);
    return {};
}

void PassFiles::addPrepared(Tile tile, std::string finalPath) {
    auto output = std::make_unique<TileOutput>(std::move(finalPath), outputBufferSize);
    output->prepare();
    files_.push_back({std::move(output), quorvane::cellOf(tile)});
    live_.store(files_.size(), std::memory_order_release);
}

Result<void> PassFiles::createPrepared(const std::string& sourcePath, const FileId* sourceId) {
    for (std::size_t i = 0; i < live(); ++i) {
        Result<void> created = files_[i].output->create(sourcePath, sourceId);
        if (!created.ok()) {
            // File i and every later one are dropped, while earlier ones stay live; the error is
            // returned rather than kept in failure_.
            live_.store(i, std::memory_order_release);
            return created;
        }
    }
    return {};
}

// The files come by u, then v, as their cells do.
std::size_t PassFiles::searchFileOf(TileCell cell, std::size_t& hint) const {
    // lower_bound needs files_ sorted by cell, which add's order by u, then v gives; a missing
    // cell leaves hint as it was.
    const auto found = std::lower_bound(files_.begin(), files_.end(), cell,
                                        [](const File& file, TileCell wanted) { return file.cell < wanted; });
    if (found == files_.end() || found->cell != cell) return files_.size();
    hint = static_cast<std::size_t>(found - files_.begin());
    return hint;
}

void PassFiles::writeOut(std::size_t index, const char* data, std::size_t size) {
    Result<void> written = files_[index].output->write(data, size);
    // Only the first error of the failed write is kept.
    if (!written.ok()) drop(index, std::move(written.errors.front()));
}

void PassFiles::fail(Error error) {
    const std::lock_guard<std::mutex> lock(failureLock_);
    // With live() at 0, every later write and completion step skips every file.
    live_.store(0, std::memory_order_release);
    failure_ = std::move(error);
}

Result<std::size_t> PassFiles::finish() {
    // Each step for every live file, in order; a file whose step fails is dropped with every
    // later one, so the earlier ones still complete.
    completeEach([this](TileOutput& output) { return output.endWriting(durable_); });
    if (durable_) completeEach([](TileOutput& output) { return output.waitForDisk(); });
    completeEach([](TileOutput& output) { return output.publish(); });
    // Removes the files dropped by any of the steps above.
    discardDropped();
    const std::size_t live = this->live();
    Result<std::size_t> result{live};
    if (durable_ && live > 0) {
        // The files are whole and in place; only their names might not survive a power cut.
        Result<void> synced = syncFolderOf(files_[live - 1].output->finalPath());
        if (!synced.ok()) failure_ = std::move(synced.errors.front());
    }
    if (failure_) result.errors.push_back(std::move(*failure_));
    return result;
}

template <class Step>
void PassFiles::completeEach(Step step) {
    for (std::size_t i = 0; i < live(); ++i) {
        Result<void> done = step(*files_[i].output);
        if (!done.ok()) {
            drop(i, std::move(done.errors.front()));
            // drop has lowered live() to i, so the later files are not taken through this step.
            return;
        }
    }
}

void PassFiles::abandon() {
    live_.store(0, std::memory_order_release);
    discardDropped();
}

void PassFiles::drop(std::size_t index, Error error) {
    const std::lock_guard<std::mutex> lock(failureLock_);
    // An index already dropped changes nothing: e.g. drop(5) then drop(7) keeps 5's error, while a
    // later drop(3) lowers live() to 3 and keeps 3's.
    if (index >= live()) return;
    failure_ = std::move(error);
    live_.store(index, std::memory_order_release);
}

void PassFiles::discardDropped() {
    for (std::size_t i = live(); i < files_.size(); ++i) files_[i].output->discard();
}

}  // namespace quorvane
