/*
 * Converts up to half the scratch buffer per call, copying runs between line feeds and adding a CR
 * before each LF that lacks one; lastByte_ carries the last byte across calls.
 */
#include "crlf_converter.h"

#include <algorithm>
#include <cstring>

namespace quorvane {

std::string_view CrlfConverter::convertSome(const char*& data, const char* end) {
    // Half the scratch space: each byte can become two.
    constexpr std::size_t piece = scratchSize / 2;
    if (!scratch_) scratch_ = std::make_unique<char[]>(scratchSize);
    const char* pieceEnd = data + std::min<std::size_t>(piece, static_cast<std::size_t>(end - data));
    char* out = scratch_.get();
    for (const char* p = data; p < pieceEnd;) {
        const void* found = std::memchr(p, '\n', static_cast<std::size_t>(pieceEnd - p));
        const char* lineFeed = found != nullptr ? static_cast<const char*>(found) : pieceEnd;
        out = std::copy(p, lineFeed, out);
        // An empty run leaves lastByte_ as it was, so an LF opening this piece still sees a CR
        // that ended the previous one.
        if (lineFeed > p) lastByte_ = lineFeed[-1];
        // No line feed is left in this piece, and the rest is already copied.
        if (lineFeed == pieceEnd) break;
        if (lastByte_ != '\r') *out++ = '\r';
        *out++ = '\n';
        lastByte_ = '\n';
        p = lineFeed + 1;
    }
    data = pieceEnd;
    return {scratch_.get(), static_cast<std::size_t>(out - scratch_.get())};
}

}  // namespace quorvane
