// The tile files of one pass over the source, as the handler of the line splitter.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source_reader.h"
#include "split.h"
#include "tile_output.h"
#include "uv_numbers.h"

namespace quorvane {

inline constexpr std::size_t outputBufferSize = 64 * 1024;
inline constexpr std::string_view zeroUvLine = "vt 0.000000 0.000000\n";
inline constexpr std::string_view zeroUvLineCrlf = "vt 0.000000 0.000000\r\n";

// The tile files of one pass over the source. All get the same bytes except on texture
// coordinate lines. When one fails, it and every later one in the pass are dropped, while the
// earlier ones are finished: the result is what writing them one after another would leave.
class TileFileSet {
public:
    TileFileSet(LineEnds lineEnds, std::uint64_t sourceSize)
        : lineEnds_(lineEnds), bufferSize_(bufferSizeFor(sourceSize, outputBufferSize)) {}

    std::error_code add(Tile tile, std::string finalPath, const std::string& sourcePath) {
        auto output = std::make_unique<TileOutput>(tile, std::move(finalPath), bufferSize_);
        if (auto error = output->create(sourcePath)) return error;
        outputs_.push_back(std::move(output));
        cells_.push_back(cellOf(tile));
        settledLines_.push_back(0);
        live_ = outputs_.size();
        return {};
    }

    bool empty() const { return outputs_.empty(); }

    void passOn(const char* data, std::size_t size) {
        settleAllZeroLines();
        if (lineEnds_ == LineEnds::Crlf) {
            passOnWithCrlf(data, size);
        } else {
            writeToAll(data, size);
        }
    }

    // Every file but the coordinate's own gets a zero line. Zero lines are only counted here and
    // written in bulk when a file gets anything else.
    void texCoord(UvPair uv, bool crlf) {
        if (lineEnds_ == LineEnds::Crlf) {
            crlf = true;
            lastPassedOn_ = '\n';
        }
        if (crlf != zeroLinesCrlf_) {
            settleAllZeroLines();
            zeroLinesCrlf_ = crlf;
        }
        if (const auto tile = gridTileOf(uv)) {
            const std::size_t owner = outputOf(*tile);
            if (owner < live_) {
                char own[maxUvLineLength];
                settleZeroLines(owner);
                if (owner < live_) writeTo(owner, own, formatUvLine(uv, crlf, own));
                ++settledLines_[owner];
            }
        }
        ++vtLines_;
    }

    // Closes every file and renames the whole ones into place; returns the first failure.
    std::optional<SplitFailure> finish(std::vector<std::string>& written) {
        settleAllZeroLines();
        for (std::size_t i = 0; i < outputs_.size(); ++i) {
            if (i < live_) {
                if (auto error = outputs_[i]->finishWriting()) fail(i, error);
            }
            if (i >= live_) outputs_[i]->discard();
        }
        for (std::size_t i = 0; i < outputs_.size(); ++i) {
            if (i < live_) {
                if (auto error = outputs_[i]->commit()) {
                    fail(i, error);
                } else {
                    written.push_back(outputs_[i]->finalPath());
                }
            }
            if (i >= live_) outputs_[i]->discard();
        }
        return failure_;
    }

    void abandon() {
        for (auto& output : outputs_) output->discard();
    }

private:
    void writeTo(std::size_t index, const char* data, std::size_t size) {
        if (auto error = outputs_[index]->write(data, size)) fail(index, error);
    }

    void writeToAll(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < live_; ++i) writeTo(i, data, size);
    }

    static std::int32_t cellOf(Tile tile) { return tile.u * tilesPerAxis + tile.v; }

    // The output for a tile, or outputs_.size(). Neighbouring coordinates mostly share a tile, so
    // the last answer is tried first; the tiles of a pass come by u, then v, as their cells do.
    std::size_t outputOf(Tile tile) {
        const std::int32_t cell = cellOf(tile);
        if (lastOwner_ < cells_.size() && cells_[lastOwner_] == cell) return lastOwner_;
        const auto found = std::lower_bound(cells_.begin(), cells_.end(), cell);
        if (found == cells_.end() || *found != cell) return cells_.size();
        lastOwner_ = static_cast<std::size_t>(found - cells_.begin());
        return lastOwner_;
    }

    // Writes the zero lines an output is owed, from a block of prepared ones.
    void settleZeroLines(std::size_t index) {
        std::uint64_t owed = vtLines_ - settledLines_[index];
        settledLines_[index] = vtLines_;
        const std::string& block = zeroLinesCrlf_ ? zeroBlockCrlf_ : zeroBlock_;
        const std::size_t lineSize = block.size() / zeroBlockLines;
        while (owed > 0 && index < live_) {
            const std::size_t lines = static_cast<std::size_t>(std::min<std::uint64_t>(owed, zeroBlockLines));
            writeTo(index, block.data(), lines * lineSize);
            owed -= lines;
        }
    }

    void settleAllZeroLines() {
        for (std::size_t i = 0; i < live_; ++i) settleZeroLines(i);
    }

    // Puts a carriage return before every line feed that has none, a piece at a time.
    void passOnWithCrlf(const char* data, std::size_t size) {
        constexpr std::size_t piece = crlfScratchSize / 2;
        if (!crlfScratch_) crlfScratch_ = std::make_unique<char[]>(crlfScratchSize);
        for (const char* end = data + size; data < end;) {
            const char* pieceEnd = data + std::min<std::size_t>(piece, static_cast<std::size_t>(end - data));
            char* out = crlfScratch_.get();
            for (const char* p = data; p < pieceEnd;) {
                const void* found = std::memchr(p, '\n', static_cast<std::size_t>(pieceEnd - p));
                const char* lineFeed = found != nullptr ? static_cast<const char*>(found) : pieceEnd;
                out = std::copy(p, lineFeed, out);
                if (lineFeed > p) lastPassedOn_ = lineFeed[-1];
                if (lineFeed == pieceEnd) break;
                if (lastPassedOn_ != '\r') *out++ = '\r';
                *out++ = '\n';
                lastPassedOn_ = '\n';
                p = lineFeed + 1;
            }
            writeToAll(crlfScratch_.get(), static_cast<std::size_t>(out - crlfScratch_.get()));
            data = pieceEnd;
        }
    }

    void fail(std::size_t index, std::error_code error) {
        if (index >= live_) return;
        live_ = index;
        failure_ = SplitFailure{SplitFailure::Step::WriteTile, outputs_[index]->finalPath(), error};
    }

    static constexpr std::size_t crlfScratchSize = 64 * 1024;
    static constexpr std::size_t zeroBlockLines = 4096;  // a long run of them goes out in direct writes

    static std::string repeated(std::string_view line) {
        std::string block;
        for (std::size_t i = 0; i < zeroBlockLines; ++i) block += line;
        return block;
    }

    const std::string zeroBlock_ = repeated(zeroUvLine);
    const std::string zeroBlockCrlf_ = repeated(zeroUvLineCrlf);
    std::uint64_t vtLines_ = 0;  // texture-coordinate lines seen in this pass
    bool zeroLinesCrlf_ = false;  // the line end of the zero lines counted but not yet written

    LineEnds lineEnds_;
    std::size_t bufferSize_;  // of each tile file
    std::unique_ptr<char[]> crlfScratch_;  // LineEnds::Crlf only
    char lastPassedOn_ = 0;
    std::vector<std::unique_ptr<TileOutput>> outputs_;
    std::vector<std::int32_t> cells_;  // each output's tile as a grid cell, in the same order
    std::vector<std::uint64_t> settledLines_;  // texture-coordinate lines each output has been given
    std::size_t lastOwner_ = 0;
    std::size_t live_ = 0;  // outputs below this index are still being written
    std::optional<SplitFailure> failure_;
};

}  // namespace quorvane
