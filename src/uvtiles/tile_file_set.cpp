#include "tile_file_set.h"

#include <algorithm>
#include <string_view>

#include "platform/temporary_file.h"
#include "source_reader.h"
#include "uv_numbers.h"

namespace quorvane {

namespace {

constexpr std::size_t outputBufferSize = 64 * 1024;
constexpr std::string_view zeroUvLine = "vt 0.000000 0.000000";
constexpr std::size_t zeroBlockLines = 4096;  // a longer run of them goes out in direct writes

std::string repeatedZeroLine(LineEnd end) {
    const std::string line = std::string(zeroUvLine) + std::string(lineEndText(end));
    std::string block;
    block.reserve(line.size() * zeroBlockLines);
    for (std::size_t i = 0; i < zeroBlockLines; ++i) block += line;
    return block;
}

// Blocks of zero lines, one for each line end, built once for the process when first needed:
// they never change, and small meshes would otherwise spend most of a call building them.
const std::string& zeroBlock(LineEnd end) {
    static const std::string lf = repeatedZeroLine(LineEnd::Lf);
    switch (end) {
    case LineEnd::CrLf: {
        static const std::string crlf = repeatedZeroLine(LineEnd::CrLf);
        return crlf;
    }
    case LineEnd::Cr: {
        static const std::string cr = repeatedZeroLine(LineEnd::Cr);
        return cr;
    }
    case LineEnd::Lf: break;
    }
    return lf;
}

}  // namespace

TileFileSet::TileFileSet(LineEnds lineEnds, std::uint64_t sourceSize, std::size_t capacity, bool durable,
                         const CoordinateOwners* owners, bool offset)
    : lineEnds_(lineEnds), durable_(durable), owners_(owners), offset_(offset), bufferSize_(bufferSizeFor(sourceSize, outputBufferSize)) {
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
void TileFileSet::texCoord(UvPair uv, LineEnd end) {
    if (lineEnds_ == LineEnds::Crlf) {
        // Every line feed gets its carriage return; a lone carriage return stays as it is.
        if (end == LineEnd::Lf) end = LineEnd::CrLf;
        crlf_.lineEnded();
    }
    if (end != zeroLinesEnd_) {
        settleAllZeroLines();
        zeroLinesEnd_ = end;
    }
    if (owners_ != nullptr && owners_->used(coordinateLines_)) {
        writeToOwners(uv, end);
    } else if (const auto tile = gridTileOf(uv)) {
        const std::size_t owner = fileOf(cellOf(*tile));
        if (owner < live_) writeOwnCoordinate(owner, uv, end);
    }
    ++coordinateLines_;
}

std::optional<SplitFailure> TileFileSet::finish(std::vector<std::string>& written) {
    settleAllZeroLines();
    // Each step for every live file, in order; a file whose step fails is dropped with every
    // later one, so the earlier ones still complete.
    completeEach([this](TileOutput& output) { return output.endWriting(durable_); });
    if (durable_) completeEach([](TileOutput& output) { return output.waitForDisk(); });
    completeEach([](TileOutput& output) { return output.publish(); });
    for (std::size_t i = 0; i < live_; ++i) written.push_back(files_[i].output->finalPath());
    if (durable_ && live_ > 0) {
        const std::string& last = files_[live_ - 1].output->finalPath();
        // The files are whole and in place; only their names might not survive a power cut.
        if (auto error = syncFolder(folderOf(last))) failure_ = SplitFailure{SplitFailure::Step::WriteTile, last, error};
    }
    return failure_;
}

template <class Step>
void TileFileSet::completeEach(Step step) {
    for (std::size_t i = 0; i < live_; ++i) {
        if (auto error = step(*files_[i].output)) {
            drop(i, error);
            return;
        }
    }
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

inline void TileFileSet::writeOwnCoordinate(std::size_t index, UvPair uv, LineEnd end) {
    if (!settleZeroLines(index)) return;
    if (offset_) {
        // Exact for a coordinate inside its tile (the difference of two floats within a factor of
        // two of each other); one a face reaches over the line with is rounded as printing rounds.
        const Tile tile = tileOfCell(files_[index].cell);
        uv = {uv.u - static_cast<float>(tile.u), uv.v - static_cast<float>(tile.v)};
    }
    char line[maxUvLineLength];
    if (write(index, line, formatUvLine(uv, end, line))) ++files_[index].coordinatesGiven;
}

// Writes the zero lines a file owes, from a block of prepared ones. Inline: it runs for every
// coordinate line, and mostly finds nothing owed.
inline bool TileFileSet::settleZeroLines(std::size_t index) {
    OpenTileFile& file = files_[index];
    std::uint64_t owed = coordinateLines_ - file.coordinatesGiven;
    if (owed == 0) return true;
    file.coordinatesGiven = coordinateLines_;
    const std::string& block = zeroBlock(zeroLinesEnd_);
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

// A split by faces: the coordinate goes to the file of each tile whose faces use it.
void TileFileSet::writeToOwners(UvPair uv, LineEnd end) {
    owners_->forEach(coordinateLines_, [&](TileCell cell) {
        const std::size_t owner = fileOf(cell);
        if (owner < live_) writeOwnCoordinate(owner, uv, end);
    });
}

// The file of a tile's cell, or files_.size(). Neighbouring coordinates mostly share a tile, so
// the last answer is tried first; the files come by u, then v, as their cells do.
inline std::size_t TileFileSet::fileOf(TileCell cell) {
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
