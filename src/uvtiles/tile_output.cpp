#include "tile_output.h"

#include <algorithm>
#include <utility>

namespace quorvane {

namespace {
// Temporary names tried beside a tile file before giving up: "<tile>.part", "<tile>.part1", ...
constexpr int maxTemporaryNames = 100;
}  // namespace

std::error_code TileOutput::create(const std::string& sourcePath) {
    // Splitting a tile file into tiles must not replace the source it is reading.
    if (isSameFile(sourcePath, finalPath_)) return std::make_error_code(std::errc::file_exists);
    if (auto error = checkReplaceable(finalPath_)) return error;
    buffer_.reset(new char[bufferSize_]);
    for (int attempt = 0; attempt < maxTemporaryNames; ++attempt) {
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

std::error_code TileOutput::complete() {
    if (auto error = flush()) return error;
    if (auto error = file_.close()) return error;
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
