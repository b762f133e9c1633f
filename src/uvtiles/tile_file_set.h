// The tile files of one pass over the source, as the handler of the line splitter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "coordinate_owners.h"
#include "crlf_converter.h"
#include "split.h"
#include "pass_outputs.h"
#include "uv_numbers.h"
#include "uv_pair.h"

namespace quorvane {

// The tile files of one pass over the source, as the handler of the line splitter: all get the
// same bytes except on texture coordinate lines.
class TileFileSet {
public:
    // durable: the files' data reaches the disk before they take their names (see finish).
    // owners, when given, say which files keep each coordinate; else its own tile's file does.
    // offset: each file's coordinates are moved by (-u, -v) of its tile.
    TileFileSet(LineEnds lineEnds, std::uint64_t sourceSize, std::size_t capacity, bool durable,
                const CoordinateOwners* owners = nullptr, bool offset = false);

    // Creates the next tile's file; tiles come by u, then v.
    std::error_code add(Tile tile, std::string finalPath, const std::string& sourcePath);
    bool empty() const { return outputs_.empty(); }

    // The line splitter's handler: bytes every file gets as they are, and coordinate lines.
    void passOn(const char* data, std::size_t size);
    void texCoord(UvPair uv, LineEnd end);

    // As PassOutputs::finish, with the zero lines still owed written first.
    std::optional<SplitFailure> finish(std::vector<std::string>& written);
    // Drops every file: the pass could not read its source to the end.
    void abandon() { outputs_.abandon(); }

private:
    void writeToAll(const char* data, std::size_t size);
    void writeOwnCoordinate(std::size_t index, UvPair uv, LineEnd end);
    bool settleZeroLines(std::size_t index);
    void settleAllZeroLines();
    void writeToOwners(UvPair uv, LineEnd end);

    LineEnds lineEnds_;
    const CoordinateOwners* owners_;
    bool offset_;
    PassOutputs outputs_;
    // For each file, the coordinate lines written to it; it owes zero lines for the rest.
    std::vector<std::uint64_t> coordinatesGiven_;
    std::uint64_t coordinateLines_ = 0;  // texture-coordinate lines seen in this pass
    LineEnd zeroLinesEnd_ = LineEnd::Lf;  // the line end of the zero lines owed but not yet written
    CrlfConverter crlf_;  // LineEnds::Crlf only
};

}  // namespace quorvane
