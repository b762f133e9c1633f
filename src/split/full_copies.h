// Full copies of the mesh, one for each tile file of a range: every file gets every byte of the
// source except on texture-coordinate lines, which each file gets written anew with six
// decimals, as (0, 0) where the coordinate is not its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "obj/plain_uv_line.h"
#include "pass_files.h"
#include "tiles/line_owners.h"
#include "quorvane/split_options.h"
#include "tile_writer.h"

namespace quorvane {

class FullCopies final : public TileWriter {
public:
    // owners, when given, say which files keep each coordinate (a split by faces); else its own
    // tile's file does. offset: each file's coordinates are moved by (-u, -v) of its tile.
    FullCopies(PassFiles& files, FileRange range, const OutputForm& form, const LineOwners* owners);

    LineKinds wanted() const override { return kindBit(LineKind::TexCoord); }
    void text(std::string_view bytes) override;
    void line(const ObjLine& line) override;
    bool passesAsText(const ObjLine& line) override;
    void endText() override { settleAllZeroLines(); }
    // A whole line of plain decimals, already read, for a caller that reads it for itself too.
    void plainLine(const ObjLine& line, const PlainUvLine& plain);
    // Whether such a line goes out as it is; if so, it is taken. A range of one file takes a line
    // of its own tile, printed as printing would print it, as the bytes it is: a mesh of one tile
    // then goes out in long runs of the source's own bytes. (Its line end is the file's too: the
    // reader converts text as it converts line ends; and the zero lines the file owes before it
    // go out first, as before any text.) Inline: it runs for every coordinate line.
    bool passesPlainAsText(const ObjLine& line, const PlainUvLine& plain) {
        if (!plain.printed || !line.indent.empty() || !plain.tile || cellOf(*plain.tile) != keptAsItIs_) return false;
        ++coordinatesGiven_.front();
        ++coordinateLines_;
        return true;
    }

private:
    bool mine(std::size_t index) const { return index >= range_.first && index < range_.last; }
    bool copiesPlainLines(std::optional<Tile> tile) const;
    void takeWholeLine(const ObjLine& line);
    void takeNumbers(const ObjLine& line);
    void takeLongLine(const ObjLine& line);
    void copyAsText(const ObjLine& line);
    void writePlainCoordinate(const ObjLine& line, const PlainUvLine& plain);
    void writeCoordinate(UvPair uv, LineEnd end);
    void writeOwnCoordinate(std::size_t index, UvPair uv, LineEnd end);
    LineEnd endOf(const ObjLine& line) const;
    void useLineEnd(LineEnd end);
    void writeToAll(const char* data, std::size_t size);
    bool settleZeroLines(std::size_t index);
    void settleAllZeroLines();

    PassFiles& files_;
    FileRange range_;
    bool offset_;
    LineEnd newline_;  // what a coordinate line without a line end gets
    const LineOwners* owners_;
    std::size_t lastOwner_ = 0;  // the file of the last coordinate, tried first for the next
    // For each file, the coordinate lines written to it; it owes zero lines for the rest.
    std::vector<std::uint64_t> coordinatesGiven_;
    std::uint64_t coordinateLines_ = 0;   // texture-coordinate lines seen in this pass
    LineEnd zeroLinesEnd_ = LineEnd::Lf;  // the line end of the zero lines owed but not yet written
    const std::string* zeroLines_;        // a block of them, with that line end
    static constexpr TileCell noCell = -1;
    // The cell of the range's one file, when the range's lines of its tile may pass as they are.
    TileCell keptAsItIs_ = noCell;
    // The line last offered to passesAsText, read there, when it is of plain decimals.
    std::optional<PlainUvLine> offered_;
    // A line too long to hold: whether its first piece held a number, and what it read.
    bool longCoordinate_ = false;
    UvPair longUv_;
};

}  // namespace quorvane
