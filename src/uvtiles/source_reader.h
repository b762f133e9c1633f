// One pass over a source file in large blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <system_error>

#include "platform/file_system.h"

namespace quorvane {

inline constexpr std::size_t sourceBlockSize = 1 << 20;
inline constexpr std::size_t smallestBlockSize = 4096;

// Small sources get small buffers: fresh pages cost more than the bytes they hold.
inline std::size_t bufferSizeFor(std::uint64_t sourceSize, std::size_t largest) {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(sourceSize, smallestBlockSize, largest));
}

// Feeds every block of file to splitter, then finishes it. onBlock, if set, is told the bytes
// read so far. Returns the read error that cut the pass short, if any.
template <class Splitter>
std::error_code streamSource(File& file, Splitter& splitter,
                             const std::function<void(std::uint64_t)>& onBlock) {
    const std::size_t blockSize = bufferSizeFor(file.size(), sourceBlockSize);
    const std::unique_ptr<char[]> block(new char[blockSize]);
    std::uint64_t done = 0;
    for (;;) {
        std::error_code error;
        const std::size_t count = file.read(block.get(), blockSize, error);
        if (error) return error;
        if (count == 0) break;
        splitter.feed(block.get(), block.get() + count);
        done += count;
        if (onBlock) onBlock(done);
    }
    splitter.finish();
    return {};
}

}  // namespace quorvane
