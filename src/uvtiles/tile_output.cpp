/*
 * Writes one tile file through a buffer of bufferSize_ bytes. create first checks that the final
 * path is neither the source nor something that may not be replaced, and only then allocates the
 * buffer and makes the file. write fills the buffer and flushes it when full, and endWriting
 * flushes what is left before publish.
 */
#include "tile_output.h"

#include <algorithm>
#include <utility>

namespace quorvane {

std::error_code TileOutput::create(const std::string& sourcePath) {
    if (auto error = checkTarget(sourcePath)) return error;
    buffer_.reset(new char[bufferSize_]);
    return file_.create(finalPath_);
}

std::error_code TileOutput::retarget(std::string finalPath, const std::string& sourcePath) {
    if (finalPath == finalPath_) return {};  // checked when the file was made
    finalPath_ = std::move(finalPath);
    if (auto error = checkTarget(sourcePath)) return error;
    file_.retarget(finalPath_);
    return {};
}

std::error_code TileOutput::checkTarget(const std::string& sourcePath) const {
    // Splitting a tile file into tiles must not replace the source it is reading.
    if (isSameFile(sourcePath, finalPath_)) return std::make_error_code(std::errc::file_exists);
    return checkReplaceable(finalPath_);
}

std::error_code TileOutput::write(const char* data, std::size_t size) {
    if (fits(size)) {
        append(data, size);
        return {};
    }
    if (auto error = flush()) return error;
    // The buffer is empty now, so a write of at least bufferSize_ bytes (8192 into an 8192-byte
    // buffer, say) goes straight to the file.
    if (size >= bufferSize_) return file_.write(data, size);
    std::copy_n(data, size, buffer_.get());
    used_ = size;
    return {};
}

std::error_code TileOutput::endWriting(bool durable) {
    if (auto error = flush()) return error;
    // Only starts the write-back; waitForDisk waits until the data is on disk.
    if (durable) file_.startWriteBack();
    return {};
}

std::error_code TileOutput::waitForDisk() { return file_.syncData(); }

std::error_code TileOutput::publish() { return file_.publish(); }

std::error_code TileOutput::flush() {
    // used_ is zero afterwards, even when the write fails.
    const std::size_t size = std::exchange(used_, 0);
    return size > 0 ? file_.write(buffer_.get(), size) : std::error_code{};
}

}  // namespace quorvane
