#include "pass_outputs.h"

#include <algorithm>

#include "platform/temporary_file.h"
#include "source_reader.h"

namespace quorvane {

namespace {

constexpr std::size_t outputBufferSize = 64 * 1024;

}  // namespace

PassOutputs::PassOutputs(std::uint64_t sourceSize, std::size_t capacity, bool durable)
    : durable_(durable), bufferSize_(bufferSizeFor(sourceSize, outputBufferSize)) {
    files_.reserve(capacity);
}

std::error_code PassOutputs::add(Tile tile, std::string finalPath, const std::string& sourcePath) {
    auto output = std::make_unique<TileOutput>(std::move(finalPath), bufferSize_);
    if (auto error = output->create(sourcePath)) return error;
    files_.push_back({std::move(output), quorvane::cellOf(tile)});
    live_ = files_.size();
    return {};
}

// Neighbouring lines mostly share a tile, so the last answer is tried first; the files come by
// u, then v, as their cells do.
std::size_t PassOutputs::fileOf(TileCell cell) {
    if (lastFound_ < files_.size() && files_[lastFound_].cell == cell) return lastFound_;
    const auto found = std::lower_bound(files_.begin(), files_.end(), cell,
                                        [](const File& file, TileCell wanted) { return file.cell < wanted; });
    if (found == files_.end() || found->cell != cell) return files_.size();
    lastFound_ = static_cast<std::size_t>(found - files_.begin());
    return lastFound_;
}

bool PassOutputs::write(std::size_t index, const char* data, std::size_t size) {
    if (index >= live_) return false;
    if (auto error = files_[index].output->write(data, size)) {
        drop(index, error);
        return false;
    }
    return true;
}

void PassOutputs::writeToAll(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < live_; ++i) {
        if (!write(i, data, size)) return;
    }
}

void PassOutputs::fail(SplitFailure failure) {
    abandon();
    failure_ = std::move(failure);
}

std::optional<SplitFailure> PassOutputs::finish(std::vector<std::string>& written) {
    // Each step for every live file, in order; a file whose step fails is dropped with every
    // later one, so the earlier ones still complete.
    completeEach([this](TileOutput& output) { return output.endWriting(durable_); });
    if (durable_) completeEach([](TileOutput& output) { return output.waitForDisk(); });
    completeEach([](TileOutput& output) { return output.publish(); });
    for (std::size_t i = 0; i < live_; ++i) written.push_back(files_[i].output->finalPath());
    if (durable_ && live_ > 0) {
        const std::string& last = files_[live_ - 1].output->finalPath();
        // The files are whole and in place; only their names might not survive a power cut.
        if (auto error = syncFolder(folderOf(last))) failure_ = SplitFailure{SplitFailure::Step::WriteTile, last, error};
    }
    return failure_;
}

template <class Step>
void PassOutputs::completeEach(Step step) {
    for (std::size_t i = 0; i < live_; ++i) {
        if (auto error = step(*files_[i].output)) {
            drop(i, error);
            return;
        }
    }
}

void PassOutputs::abandon() {
    for (File& file : files_) file.output->discard();
    live_ = 0;
}

// The file at index failed: it and every later live one are closed and removed.
void PassOutputs::drop(std::size_t index, std::error_code error) {
    if (index >= live_) return;
    failure_ = SplitFailure{SplitFailure::Step::WriteTile, files_[index].output->finalPath(), error};
    for (std::size_t i = index; i < live_; ++i) files_[i].output->discard();
    live_ = index;
}

}  // namespace quorvane
