// One tile file, buffered, and written in full before it takes its final name (see
// TemporaryFile), so that a tile file is complete or absent.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "platform/temporary_file.h"

namespace quorvane {

class TileOutput {
public:
    TileOutput(std::string finalPath, std::size_t bufferSize)
        : finalPath_(std::move(finalPath)), bufferSize_(bufferSize) {}
    TileOutput(const TileOutput&) = delete;
    TileOutput& operator=(const TileOutput&) = delete;

    const std::string& finalPath() const { return finalPath_; }

    // Creates the temporary file. Fails, creating nothing, when the final path is the source's or
    // names something that may not be replaced (see checkReplaceable): a folder, a link, a device,
    // a read-only file. sourceId, where given, is what the system knows the source by (see
    // ReplaceCheck): the source held open, whose path is then not looked up at each check.
    Result<void> create(const std::string& sourcePath, const FileId* sourceId = nullptr);
    // The buffer alone, with no file yet: what is written goes to the buffer while it fits, and
    // create() makes the file for it later. A write that does not fit before then fails (the
    // file is then to be discarded).
    void prepare();
    // Whether the bytes fit the buffer is asked first, inline: most writes are a line or two.
    bool fits(std::size_t size) const { return used_ + size <= bufferSize_; }
    void append(const char* data, std::size_t size) {
        std::memcpy(buffer_.get() + used_, data, size);
        used_ += size;
    }
    // append, for a fits(room) caller whose data array is room bytes: all are copied, size kept.
    template <std::size_t room>
    void appendFromRoom(const char (&data)[room], std::size_t size) {
        std::memcpy(buffer_.get() + used_, data, room);
        used_ += size;
    }
    // Buffered; a write as large as the buffer goes straight to the file.
    Result<void> write(const char* data, std::size_t size);
    // The steps of completing the file, taken for a whole pass's files one step at a time so
    // that their disk writes overlap. After a failure the final name is untouched; the caller
    // discards the file.
    Result<void> endWriting(bool durable);  // writes out the buffer; durable: starts the disk write
    Result<void> waitForDisk() { return file_.syncData(); }
    // Renames the file into place, once the final path is checked again as create checked it.
    Result<void> publish();
    // Closes and removes the temporary file, if there is one.
    void discard() { file_.discard(); }

private:
    Result<void> flush();

    std::string finalPath_;
    ReplaceCheck replaceable_;
    bool created_ = false;
    std::size_t bufferSize_;
    TemporaryFile file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

}  // namespace quorvane
