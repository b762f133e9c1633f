#include "tile_output.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace quorvane {

std::error_code TileOutput::create(const std::string& sourcePath) {
    // Splitting a tile file into tiles must not replace the source it is reading.
    std::error_code ignored;
    if (std::filesystem::equivalent(sourcePath, finalPath_, ignored)) {
        return std::make_error_code(std::errc::file_exists);
    }
    if (auto error = checkReplaceable(finalPath_)) return error;
    buffer_.reset(new char[bufferSize_]);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = finalPath_ + ".part" + (attempt > 0 ? std::to_string(attempt) : "");
        const auto error = createNewFile(candidate, file_);
        if (error == std::errc::file_exists) continue;
        if (error) return error;
        tempPath_ = std::move(candidate);
        return {};
    }
    return std::make_error_code(std::errc::file_exists);
}

std::error_code TileOutput::write(const char* data, std::size_t size) {
    if (used_ + size <= bufferSize_) {
        std::copy_n(data, size, buffer_.get() + used_);
        used_ += size;
        return {};
    }
    if (auto error = flush()) return error;
    if (size >= bufferSize_) return file_.writeAll(data, size);
    std::copy_n(data, size, buffer_.get());
    used_ = size;
    return {};
}

std::error_code TileOutput::finishWriting() {
    if (auto error = flush()) return error;
    return file_.close();
}

std::error_code TileOutput::commit() {
    if (auto error = replaceFile(tempPath_, finalPath_)) return error;
    tempPath_.clear();
    return {};
}

void TileOutput::discard() {
    file_.close();
    if (!tempPath_.empty()) removeFile(tempPath_);
    tempPath_.clear();
}

std::error_code TileOutput::flush() {
    const std::size_t size = std::exchange(used_, 0);
    return size > 0 ? file_.writeAll(buffer_.get(), size) : std::error_code{};
}

}  // namespace quorvane
