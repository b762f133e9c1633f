// A range of the tile files of a pass over the source, as the handler of the line splitter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "coordinate_owners.h"
#include "crlf_converter.h"
#include "pass_outputs.h"
#include "split.h"
#include "uv_numbers.h"
#include "uv_pair.h"

namespace quorvane {

// The tile files of a range of a pass's files, as the handler of the line splitter: all get the
// same bytes except on texture coordinate lines.
class TileFileSet {
public:
    // owners, when given, say which files keep each coordinate; else its own tile's file does.
    // offset: each file's coordinates are moved by (-u, -v) of its tile.
    TileFileSet(PassOutputs& outputs, FileRange files, LineEnds lineEnds, const CoordinateOwners* owners = nullptr,
                bool offset = false);

    // The line splitter's handler: bytes every file gets as they are, and coordinate lines.
    void passOn(const char* data, std::size_t size);
    void texCoord(UvPair uv, LineEnd end);
    // Plain lines, as printed, go to their tile's file as they are.
    void plainCoordinates(const char* lines, std::size_t size, std::uint64_t count, std::optional<Tile> tile,
                            LineEnd end);
    // After the text: writes the zero lines still owed.
    void endText() { settleAllZeroLines(); }

private:
    // A file of the range that this set writes: one written before the pass is not.
    bool mine(std::size_t index) const {
        return index >= files_.first && index < files_.last && !outputs_.prewritten(index);
    }
    void writeToAll(const char* data, std::size_t size);
    void writeOwnCoordinate(std::size_t index, UvPair uv, LineEnd end);
    LineEnd outputLineEnd(LineEnd end);
    void writeOwnLines(std::size_t index, const char* lines, std::size_t size, std::uint64_t count);
    void readEachPlainLine(const char* lines, std::size_t size, LineEnd end);
    bool settleZeroLines(std::size_t index);
    void settleAllZeroLines();
    void writeToOwners(UvPair uv, LineEnd end);

    PassOutputs& outputs_;
    FileRange files_;
    LineEnds lineEnds_;
    const CoordinateOwners* owners_;
    bool offset_;
    std::size_t lastOwner_ = 0;  // the file of the last coordinate, tried first for the next
    // For each file, the coordinate lines written to it; it owes zero lines for the rest.
    std::vector<std::uint64_t> coordinatesGiven_;
    std::uint64_t coordinateLines_ = 0;  // texture-coordinate lines seen in this pass
    LineEnd zeroLinesEnd_ = LineEnd::Lf;  // the line end of the zero lines owed but not yet written
    const std::string* zeroLines_;        // a block of them, with that line end
    CrlfConverter crlf_;  // LineEnds::Crlf only
};

}  // namespace quorvane
