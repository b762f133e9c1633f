// One pass over a source file in large blocks.
#pragma once

#include <cstddef>
#include <functional>
#include <system_error>
#include <memory>

#include "../host/file_system.h"

namespace quorvane {

inline constexpr std::size_t sourceBlockSize = 1 << 20;

// Feeds every block of file to splitter, then finishes it. onBlock, if set, is told the bytes
// read so far. Returns the read error that cut the pass short, if any.
template <class Splitter>
std::error_code streamSource(File& file, Splitter& splitter,
                             const std::function<void(std::uint64_t)>& onBlock) {
    const std::unique_ptr<char[]> block(new char[sourceBlockSize]);
    std::uint64_t done = 0;
    for (;;) {
        std::error_code error;
        const std::size_t count = file.read(block.get(), sourceBlockSize, error);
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
