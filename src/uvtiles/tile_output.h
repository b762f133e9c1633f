// One tile file, written under a temporary name beside its final one and renamed over it only
// when it is complete.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <system_error>

#include "platform/file_system.h"

namespace quorvane {

class TileOutput {
public:
    TileOutput(std::string finalPath, std::size_t bufferSize)
        : finalPath_(std::move(finalPath)), bufferSize_(bufferSize) {}
    TileOutput(const TileOutput&) = delete;
    TileOutput& operator=(const TileOutput&) = delete;
    // Removes the temporary file unless it was completed.
    ~TileOutput() { discard(); }

    const std::string& finalPath() const { return finalPath_; }

    // Creates the temporary file. Fails, creating nothing, when the final path is the source's or
    // names something that may not be replaced, such as a folder or a read-only file.
    std::error_code create(const std::string& sourcePath);
    // Buffered; a write as large as the buffer goes straight to the file.
    std::error_code write(const char* data, std::size_t size);
    // Flushes and closes the temporary file and renames it over the final name. On a failure the
    // final name is untouched; the caller discards the temporary file.
    std::error_code complete();
    // Closes and removes the temporary file, if there is one.
    void discard();

private:
    std::error_code flush();

    std::string finalPath_;
    std::size_t bufferSize_;
    std::string tempPath_;
    File file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

}  // namespace quorvane
