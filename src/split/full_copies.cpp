#include "full_copies.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "obj/uv_numbers.h"
#include "obj/plain_uv_line.h"

namespace quorvane {

namespace {

constexpr std::string_view zeroUvLine = "vt 0.000000 0.000000";
constexpr std::size_t zeroBlockLines = 4096;  // a longer run of them goes out in several writes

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
    switch (end) {
    case LineEnd::CrLf: {
        static const std::string crlf = repeatedZeroLine(LineEnd::CrLf);
        return crlf;
    }
    case LineEnd::Cr: {
        static const std::string cr = repeatedZeroLine(LineEnd::Cr);
        return cr;
    }
    case LineEnd::Lf:
    case LineEnd::None: break;
    }
    static const std::string lf = repeatedZeroLine(LineEnd::Lf);
    return lf;
}

// Writes a line end's bytes at out, two of them whatever it is, and returns its size.
std::size_t putLineEnd(LineEnd end, char* out) {
    static constexpr char bytes[][2] = {{'\n', 0}, {'\r', '\n'}, {'\r', 0}, {0, 0}};
    static_assert(static_cast<int>(LineEnd::Lf) == 0 && static_cast<int>(LineEnd::CrLf) == 1 &&
                  static_cast<int>(LineEnd::Cr) == 2 && static_cast<int>(LineEnd::None) == 3);
    std::memcpy(out, bytes[static_cast<int>(end)], 2);
    return lineEndText(end).size();
}

}  // namespace

FullCopies::FullCopies(PassFiles& files, FileRange range, const OutputForm& form, const LineOwners* owners)
    : files_(files), range_(range), offset_(form.offset), newline_(form.crlf ? LineEnd::CrLf : LineEnd::Lf),
      owners_(owners), coordinatesGiven_(range.last - range.first, 0), zeroLines_(&zeroBlock(LineEnd::Lf)) {
    if (range.last - range.first == 1 && copiesPlainLines(tileOfCell(files.cellOf(range.first)))) {
        keptAsItIs_ = files.cellOf(range.first);
    }
}

void FullCopies::text(std::string_view bytes) {
    settleAllZeroLines();
    writeToAll(bytes.data(), bytes.size());
}

void FullCopies::line(const ObjLine& line) {
    if (line.first && line.last) {
        takeWholeLine(line);
    } else {
        takeLongLine(line);
    }
}

// Lines whose values change on the way (moved by their tile, or going to the files of the faces
// that use them) are printed from their numbers; the rest are copied digit for digit.
bool FullCopies::copiesPlainLines(std::optional<Tile> tile) const {
    return owners_ == nullptr && !(offset_ && tile && *tile != Tile{0, 0});
}

void FullCopies::takeWholeLine(const ObjLine& line) {
    PlainUvLine plain;
    if (offered_) {
        plainLine(line, *offered_);
        offered_.reset();
    } else if (readPlainUvLine(line.text, plain)) {
        plainLine(line, plain);
    } else {
        takeNumbers(line);
    }
}

bool FullCopies::passesAsText(const ObjLine& line) {
    offered_.reset();
    if (keptAsItIs_ == noCell) return false;
    PlainUvLine plain;
    if (!readPlainUvLine(line.text, plain)) return false;
    if (passesPlainAsText(line, plain)) return true;
    offered_ = plain;  // line() follows with it
    return false;
}


void FullCopies::plainLine(const ObjLine& line, const PlainUvLine& plain) {
    if (copiesPlainLines(plain.tile)) {
        writePlainCoordinate(line, plain);
    } else {
        takeNumbers(line);
    }
}

void FullCopies::takeNumbers(const ObjLine& line) {
    UvPair uv;
    if (readUvNumbers(line.words(), uv) == 0) {
        copyAsText(line);
        return;
    }
    writeCoordinate(uv, endOf(line));
}

// A line too long to hold: its numbers come from its first piece, and its rest is skipped; one
// without a number is copied as it is.
void FullCopies::takeLongLine(const ObjLine& line) {
    if (line.first) {
        longCoordinate_ = readUvNumbers(line.words(), longUv_) > 0;
    }
    if (!longCoordinate_) {
        copyAsText(line);
    } else if (line.last) {
        writeCoordinate(longUv_, endOf(line));
    }
}

// A "vt" line without a number, or a piece of one, goes to every file as it is.
void FullCopies::copyAsText(const ObjLine& line) {
    settleAllZeroLines();
    writeToAll(line.indent.data(), line.indent.size());
    writeToAll(line.text.data(), line.text.size());
    const std::string_view end = lineEndText(line.end);
    writeToAll(end.data(), end.size());
}

void FullCopies::writePlainCoordinate(const ObjLine& line, const PlainUvLine& plain) {
    const LineEnd end = endOf(line);
    useLineEnd(end);
    if (plain.tile) {
        const std::size_t owner = files_.fileOf(cellOf(*plain.tile), lastOwner_);
        if (mine(owner) && settleZeroLines(owner)) {
            // The printed line, read with it, and its line end, in fixed-size copies: this runs
            // for every coordinate.
            char printed[sizeof plain.text];
            std::memcpy(printed, plain.text, sizeof printed);
            const std::size_t size = plain.size + putLineEnd(end, printed + plain.size);
            files_.writeFromRoom(owner, printed, size);
            ++coordinatesGiven_[owner - range_.first];
        }
    }
    ++coordinateLines_;
}

// Every file but the coordinate's own owes a zero line. Zero lines are only counted here and
// written in bulk when a file gets anything else.
void FullCopies::writeCoordinate(UvPair uv, LineEnd end) {
    useLineEnd(end);
    if (owners_ != nullptr && owners_->used(coordinateLines_)) {
        owners_->forEach(coordinateLines_, [&](TileCell cell) {
            const std::size_t owner = files_.fileOf(cell, lastOwner_);
            if (mine(owner)) writeOwnCoordinate(owner, uv, end);
        });
    } else if (const auto tile = tileOf(uv)) {
        const std::size_t owner = files_.fileOf(cellOf(*tile), lastOwner_);
        if (mine(owner)) writeOwnCoordinate(owner, uv, end);
    }
    ++coordinateLines_;
}

void FullCopies::writeOwnCoordinate(std::size_t index, UvPair uv, LineEnd end) {
    if (!settleZeroLines(index)) return;
    const Tile movedBy = offset_ ? tileOfCell(files_.cellOf(index)) : Tile{0, 0};
    char line[maxUvLineLength];
    files_.write(index, line, formatUvLine(uv, end, line, movedBy));
    ++coordinatesGiven_[index - range_.first];
}

LineEnd FullCopies::endOf(const ObjLine& line) const { return line.end == LineEnd::None ? newline_ : line.end; }

// The zero lines owed end as the coordinate lines they stand for: when those change their line
// end, what is owed so far is written first.
void FullCopies::useLineEnd(LineEnd end) {
    if (end == zeroLinesEnd_) return;
    settleAllZeroLines();
    zeroLinesEnd_ = end;
    zeroLines_ = &zeroBlock(end);
}

void FullCopies::writeToAll(const char* data, std::size_t size) {
    if (size == 0) return;
    for (std::size_t i = range_.first; i < range_.last; ++i) files_.write(i, data, size);
}

// Writes the zero lines a file owes, from a block of prepared ones; false when the file is
// dropped. Inline: it runs for every coordinate line, and mostly finds nothing owed.
inline bool FullCopies::settleZeroLines(std::size_t index) {
    if (index >= files_.live()) return false;
    std::uint64_t& given = coordinatesGiven_[index - range_.first];
    std::uint64_t owed = coordinateLines_ - given;
    if (owed == 0) return true;
    given = coordinateLines_;
    const std::string& block = *zeroLines_;
    const std::size_t lineSize = block.size() / zeroBlockLines;
    while (owed > 0) {
        const auto lines = static_cast<std::size_t>(std::min<std::uint64_t>(owed, zeroBlockLines));
        files_.write(index, block.data(), lines * lineSize);
        owed -= lines;
    }
    return index < files_.live();
}

void FullCopies::settleAllZeroLines() {
    for (std::size_t i = range_.first; i < range_.last && i < files_.live(); ++i) settleZeroLines(i);
}

}  // namespace quorvane
