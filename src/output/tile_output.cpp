#include "tile_output.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace quorvane {

Result<void> TileOutput::create(const std::string& sourcePath) {
    // Splitting a tile file into tiles must not replace the source it is reading.
    if (auto replaceable = checkReplaceable(finalPath_, sourcePath); !replaceable.ok()) return replaceable;
    sourcePath_ = sourcePath;
    buffer_.reset(new char[bufferSize_]);
    return file_.create(finalPath_);
}

Result<void> TileOutput::publish() {
    // Again, as late as can be: the name may have been taken while the file was written.
    if (auto replaceable = checkReplaceable(finalPath_, sourcePath_); !replaceable.ok()) return replaceable;
    return file_.publish();
}

Result<void> TileOutput::write(const char* data, std::size_t size) {
    if (fits(size)) {
        append(data, size);
        return {};
    }
    if (auto flushed = flush(); !flushed.ok()) return flushed;
    if (size >= bufferSize_) return file_.write(data, size);
    std::copy_n(data, size, buffer_.get());
    used_ = size;
    return {};
}

Result<void> TileOutput::endWriting(bool durable) {
    if (auto flushed = flush(); !flushed.ok()) return flushed;
    if (durable) file_.startWriteBack();
    return {};
}

Result<void> TileOutput::flush() {
    const std::size_t size = std::exchange(used_, 0);
    if (size == 0) return {};
    return file_.write(buffer_.get(), size);
}

}  // namespace quorvane
