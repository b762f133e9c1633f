// One pass over a source file in large blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <system_error>

#include "platform/file_system.h"
#include "split.h"

namespace quorvane {

inline constexpr std::size_t sourceBlockSize = 1 << 20;
inline constexpr std::size_t smallestBlockSize = 4096;

// Small sources get small buffers: fresh pages cost more than the bytes they hold.
inline std::size_t bufferSizeFor(std::uint64_t sourceSize, std::size_t largest) {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(sourceSize, smallestBlockSize, largest));
}

struct SourcePass {
    std::uint64_t expectedSize = 0;  // sizes the buffer; with exactSize, the bytes to read
    bool exactSize = false;          // read exactly expectedSize bytes: fewer means the file changed
    std::function<void(std::uint64_t)> onBlock;  // told the bytes read so far, after each block
    std::function<bool()> stopRequested;          // asked before each block
};

// Reads a file from an offset on by positional reads, so that several threads can make passes
// over one open file at once.
class PositionalReader {
public:
    explicit PositionalReader(const File& file, std::uint64_t offset = 0) : file_(file), offset_(offset) {}
    std::size_t read(char* buffer, std::size_t size, std::error_code& error) {
        const std::size_t count = file_.readAt(buffer, size, offset_, error);
        offset_ += count;
        return count;
    }

private:
    const File& file_;
    std::uint64_t offset_;
};

// Feeds the blocks of file (a File from where it stands, or a PositionalReader) to splitter,
// then finishes it. Returns the bytes read in bytesRead, and why the pass was cut short, if it
// was: a read error, SplitError::stopped, or SplitError::sourceChanged when an exact pass found
// fewer bytes.
template <class Source, class Splitter>
std::error_code streamSource(Source& file, Splitter& splitter, const SourcePass& pass, std::uint64_t& bytesRead) {
    const std::size_t blockSize = bufferSizeFor(pass.expectedSize, sourceBlockSize);
    const std::unique_ptr<char[]> block(new char[blockSize]);
    const std::uint64_t limit = pass.exactSize ? pass.expectedSize : std::numeric_limits<std::uint64_t>::max();
    bytesRead = 0;
    while (bytesRead < limit) {
        if (pass.stopRequested && pass.stopRequested()) return SplitError::stopped;
        std::error_code error;
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, limit - bytesRead));
        const std::size_t count = file.read(block.get(), wanted, error);
        if (error) return error;
        if (count == 0) break;
        splitter.feed(block.get(), block.get() + count);
        bytesRead += count;
        if (pass.onBlock) pass.onBlock(bytesRead);
    }
    if (pass.exactSize && bytesRead != limit) return SplitError::sourceChanged;
    splitter.finish();
    return {};
}

}  // namespace quorvane
