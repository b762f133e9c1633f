#include "tile_output.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace quorvane {

void TileOutput::prepare() {
    if (!buffer_) buffer_.reset(new char[bufferSize_]);
}

Result<void> TileOutput::create(const std::string& sourcePath, const FileId* sourceId) {
    // Splitting a tile file into tiles must not replace the source it is reading.
    replaceable_ = ReplaceCheck(sourcePath, sourceId);
    if (auto replaceable = replaceable_.check(finalPath_); !replaceable.ok()) return replaceable;
    prepare();
    if (auto created = file_.create(finalPath_); !created.ok()) return created;
    created_ = true;
    return {};
}

Result<void> TileOutput::publish() {
    // Again, as late as can be: the name may have been taken while the file was written.
    if (auto replaceable = replaceable_.check(finalPath_); !replaceable.ok()) return replaceable;
    return file_.publish();
}

Result<void> TileOutput::write(const char* data, std::size_t size) {
    if (fits(size)) {
        append(data, size);
        return {};
    }
    if (!created_) {
        // Prepared, with no file to take what does not fit: never said, as the caller discards it.
        return failure(Error{Error::Step::WriteOutput, finalPath_, std::make_error_code(std::errc::no_buffer_space)});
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
