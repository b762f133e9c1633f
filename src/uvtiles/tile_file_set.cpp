#include "tile_file_set.h"

#include <algorithm>
#include <string_view>

#include "source_reader.h"
#include "uv_numbers.h"

namespace quorvane {

namespace {

constexpr std::size_t outputBufferSize = 64 * 1024;
constexpr std::string_view zeroUvLine = "vt 0.000000 0.000000\n";
constexpr std::string_view zeroUvLineCrlf = "vt 0.000000 0.000000\r\n";
constexpr std::size_t zeroBlockLines = 4096;  // a longer run of them goes out in direct writes

std::string repeated(std::string_view line) {
    std::string block;
    block.reserve(line.size() * zeroBlockLines);
    for (std::size_t i = 0; i < zeroBlockLines; ++i) block += line;
    return block;
}

std::int32_t cellOf(Tile tile) { return tile.u * tilesPerAxis + tile.v; }

}  // namespace

TileFileSet::TileFileSet(LineEnds lineEnds, std::uint64_t sourceSize, std::size_t capacity)
    : lineEnds_(lineEnds),
      bufferSize_(bufferSizeFor(sourceSize, outputBufferSize)),
      zeroBlock_(repeated(zeroUvLine)),
      zeroBlockCrlf_(repeated(zeroUvLineCrlf)) {
    files_.reserve(capacity);
}

std::error_code TileFileSet::add(Tile tile, std::string finalPath, const std::string& sourcePath) {
    auto output = std::make_unique<TileOutput>(std::move(finalPath), bufferSize_);
    if (auto error = output->create(sourcePath)) return error;
    files_.push_back({std::move(output), cellOf(tile), 0});
    live_ = files_.size();
    return {};
}

void TileFileSet::passOn(const char* data, std::size_t size) {
    settleAllZeroLines();
    if (lineEnds_ == LineEnds::AsInSource) {
        writeToAll(data, size);
        return;
    }
    for (const char* end = data + size; data < end;) {
        const std::string_view converted = crlf_.convertSome(data, end);
        writeToAll(converted.data(), converted.size());
    }
}

// Every file but the coordinate's own owes a zero line. Zero lines are only counted here and
// written in bulk when a file gets anything else.
void TileFileSet::texCoord(UvPair uv, bool crlf) {
    if (lineEnds_ == LineEnds::Crlf) {
        crlf = true;
        crlf_.lineEnded();
    }
    if (crlf != zeroLinesCrlf_) {
        settleAllZeroLines();
        zeroLinesCrlf_ = crlf;
    }
    if (const auto tile = gridTileOf(uv)) {
        const std::size_t owner = fileOf(*tile);
        if (owner < live_) writeOwnCoordinate(owner, uv, crlf);
    }
    ++coordinateLines_;
}

std::optional<SplitFailure> TileFileSet::finish(std::vector<std::string>& written) {
    settleAllZeroLines();
    // First the whole files, each flushed, closed and renamed into place, up to the first that
    // cannot be...
    std::size_t completed = 0;
    std::error_code error;
    for (; completed < live_; ++completed) {
        error = files_[completed].output->complete();
        if (error) break;
        written.push_back(files_[completed].output->finalPath());
    }
    // ...then that one and every later one are dropped.
    if (error) drop(completed, error);
    return failure_;
}

void TileFileSet::abandon() {
    for (OpenTileFile& file : files_) file.output->discard();
    live_ = 0;
}

// Writes to one live file; a failure drops it and every later one.
bool TileFileSet::write(std::size_t index, const char* data, std::size_t size) {
    if (auto error = files_[index].output->write(data, size)) {
        drop(index, error);
        return false;
    }
    return true;
}

void TileFileSet::writeToAll(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < live_; ++i) {
        if (!write(i, data, size)) return;
    }
}

inline void TileFileSet::writeOwnCoordinate(std::size_t index, UvPair uv, bool crlf) {
    if (!settleZeroLines(index)) return;
    char line[maxUvLineLength];
    if (write(index, line, formatUvLine(uv, crlf, line))) ++files_[index].coordinatesGiven;
}

// Writes the zero lines a file owes, from a block of prepared ones. Inline: it runs for every
// coordinate line, and mostly finds nothing owed.
inline bool TileFileSet::settleZeroLines(std::size_t index) {
    OpenTileFile& file = files_[index];
    std::uint64_t owed = coordinateLines_ - file.coordinatesGiven;
    if (owed == 0) return true;
    file.coordinatesGiven = coordinateLines_;
    const std::string& block = zeroLinesCrlf_ ? zeroBlockCrlf_ : zeroBlock_;
    const std::size_t lineSize = block.size() / zeroBlockLines;
    while (owed > 0) {
        const auto lines = static_cast<std::size_t>(std::min<std::uint64_t>(owed, zeroBlockLines));
        if (!write(index, block.data(), lines * lineSize)) return false;
        owed -= lines;
    }
    return true;
}

void TileFileSet::settleAllZeroLines() {
    for (std::size_t i = 0; i < live_; ++i) {
        if (!settleZeroLines(i)) return;
    }
}

// The file of a tile, or files_.size(). Neighbouring coordinates mostly share a tile, so the
// last answer is tried first; the files come by u, then v, as their cells do.
inline std::size_t TileFileSet::fileOf(Tile tile) {
    const std::int32_t cell = cellOf(tile);
    if (lastOwner_ < files_.size() && files_[lastOwner_].cell == cell) return lastOwner_;
    const auto found = std::lower_bound(files_.begin(), files_.end(), cell,
                                        [](const OpenTileFile& file, std::int32_t wanted) { return file.cell < wanted; });
    if (found == files_.end() || found->cell != cell) return files_.size();
    lastOwner_ = static_cast<std::size_t>(found - files_.begin());
    return lastOwner_;
}

// The file at index failed: it and every later live one are closed and removed.
void TileFileSet::drop(std::size_t index, std::error_code error) {
    if (index >= live_) return;
    failure_ = SplitFailure{SplitFailure::Step::WriteTile, files_[index].output->finalPath(), error};
    for (std::size_t i = index; i < live_; ++i) files_[i].output->discard();
    live_ = index;
}

}  // namespace quorvane
