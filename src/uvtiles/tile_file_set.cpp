#include "tile_file_set.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/temporary_file.h"
#include "source_reader.h"
#include "uv_numbers.h"

namespace quorvane {

namespace {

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

TileFileSet::TileFileSet(PassOutputs& outputs, FileRange files, LineEnds lineEnds, const CoordinateOwners* owners,
                         bool offset)
    : outputs_(outputs), files_(files), lineEnds_(lineEnds), owners_(owners), offset_(offset),
      coordinatesGiven_(files.last - files.first, 0), zeroLines_(&zeroBlock(LineEnd::Lf)) {}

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
    end = outputLineEnd(end);
    if (owners_ != nullptr && owners_->used(coordinateLines_)) {
        writeToOwners(uv, end);
    } else if (const auto tile = gridTileOf(uv)) {
        const std::size_t owner = outputs_.fileOf(cellOf(*tile), lastOwner_);
        if (mine(owner)) writeOwnCoordinate(owner, uv, end);
    }
    ++coordinateLines_;
}

void TileFileSet::plainCoordinates(const char* lines, std::size_t size, std::uint64_t count,
                                     std::optional<Tile> tile, LineEnd end) {
    // Lines whose values change on the way (moved by their tile, or going to the files of the
    // faces that use them) are read one by one.
    if (owners_ != nullptr || (offset_ && tile && *tile != Tile{0, 0})) {
        readEachPlainLine(lines, size, end);
        return;
    }
    outputLineEnd(end);
    if (tile) {
        const std::size_t owner = outputs_.fileOf(cellOf(*tile), lastOwner_);
        if (mine(owner)) writeOwnLines(owner, lines, size, count);
    }
    coordinateLines_ += count;
}

// The line end a coordinate line gets in the files; settles the zero lines owed when it differs
// from theirs.
LineEnd TileFileSet::outputLineEnd(LineEnd end) {
    if (lineEnds_ == LineEnds::Crlf) {
        // Every line feed gets its carriage return; a lone carriage return stays as it is.
        if (end == LineEnd::Lf) end = LineEnd::CrLf;
        crlf_.lineEnded();
    }
    if (end != zeroLinesEnd_) {
        settleAllZeroLines();
        zeroLinesEnd_ = end;
        zeroLines_ = &zeroBlock(end);
    }
    return end;
}

void TileFileSet::writeOwnLines(std::size_t index, const char* lines, std::size_t size, std::uint64_t count) {
    if (!settleZeroLines(index)) return;
    if (lineEnds_ == LineEnds::Crlf) {
        for (const char* end = lines + size; lines < end;) {
            const std::string_view converted = crlf_.convertSome(lines, end);
            if (!outputs_.write(index, converted.data(), converted.size())) return;
        }
        crlf_.lineEnded();
    } else if (!outputs_.write(index, lines, size)) {
        return;
    }
    coordinatesGiven_[index - files_.first] += count;
}

// The lines all end in end: each ends at its first carriage return (Cr) or line feed.
void TileFileSet::readEachPlainLine(const char* lines, std::size_t size, LineEnd end) {
    const char last = end == LineEnd::Cr ? '\r' : '\n';
    for (const char* stop = lines + size; lines < stop;) {
        const char* next = static_cast<const char*>(std::memchr(lines, last, static_cast<std::size_t>(stop - lines))) + 1;
        UvPair uv;
        readUvNumbers(lines + 2, next, uv);
        texCoord(uv, end);
        lines = next;
    }
}

void TileFileSet::writeToAll(const char* data, std::size_t size) {
    for (std::size_t i = files_.first; i < files_.last; ++i) {
        if (outputs_.prewritten(i)) continue;
        if (!outputs_.write(i, data, size)) return;  // it and every later file are dropped
    }
}

inline void TileFileSet::writeOwnCoordinate(std::size_t index, UvPair uv, LineEnd end) {
    if (!settleZeroLines(index)) return;
    if (offset_) {
        // Exact for a coordinate inside its tile (the difference of two floats within a factor of
        // two of each other); one a face reaches over the line with is rounded as printing rounds.
        const Tile tile = tileOfCell(outputs_.cellOf(index));
        uv = {uv.u - static_cast<float>(tile.u), uv.v - static_cast<float>(tile.v)};
    }
    char line[maxUvLineLength];
    if (outputs_.write(index, line, formatUvLine(uv, end, line))) ++coordinatesGiven_[index - files_.first];
}

// Writes the zero lines a file owes, from a block of prepared ones. Inline: it runs for every
// coordinate line, and mostly finds nothing owed.
inline bool TileFileSet::settleZeroLines(std::size_t index) {
    std::uint64_t& given = coordinatesGiven_[index - files_.first];
    std::uint64_t owed = coordinateLines_ - given;
    if (owed == 0) return true;
    given = coordinateLines_;
    const std::string& block = *zeroLines_;
    const std::size_t lineSize = block.size() / zeroBlockLines;
    while (owed > 0) {
        const auto lines = static_cast<std::size_t>(std::min<std::uint64_t>(owed, zeroBlockLines));
        if (!outputs_.write(index, block.data(), lines * lineSize)) return false;
        owed -= lines;
    }
    return true;
}

void TileFileSet::settleAllZeroLines() {
    for (std::size_t i = files_.first; i < files_.last; ++i) {
        if (outputs_.prewritten(i)) continue;
        if (!settleZeroLines(i)) return;
    }
}

// A split by faces: the coordinate goes to the file of each tile whose faces use it.
void TileFileSet::writeToOwners(UvPair uv, LineEnd end) {
    owners_->forEach(coordinateLines_, [&](TileCell cell) {
        const std::size_t owner = outputs_.fileOf(cell, lastOwner_);
        if (mine(owner)) writeOwnCoordinate(owner, uv, end);
    });
}

}  // namespace quorvane
