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
#include "tile_output.h"
#include "uv_numbers.h"
#include "uv_pair.h"

namespace quorvane {

// The tile files of one pass over the source. All get the same bytes except on texture
// coordinate lines. When one fails, it and every later one in the pass are dropped, while the
// earlier ones are finished: the result is what writing them one after another would leave.
class TileFileSet {
public:
    // durable: the files' data reaches the disk before they take their names (see finish).
    // owners, when given, say which files keep each coordinate; else its own tile's file does.
    // offset: each file's coordinates are moved by (-u, -v) of its tile.
    TileFileSet(LineEnds lineEnds, std::uint64_t sourceSize, std::size_t capacity, bool durable,
                const CoordinateOwners* owners = nullptr, bool offset = false);

    // Creates the next tile's file; tiles come by u, then v.
    std::error_code add(Tile tile, std::string finalPath, const std::string& sourcePath);
    bool empty() const { return files_.empty(); }

    // The line splitter's handler: bytes every file gets as they are, and coordinate lines.
    void passOn(const char* data, std::size_t size);
    void texCoord(UvPair uv, LineEnd end);

    // Completes the files that are whole, in order, and drops the rest; returns the failure
    // that dropped any, and adds the paths of the completed ones to written. Each step is taken
    // for all files before the next, so that a durable pass waits for the disk about once.
    std::optional<SplitFailure> finish(std::vector<std::string>& written);
    // Drops every file: the pass could not read its source to the end.
    void abandon();

private:
    // Small, so that finding a coordinate's file walks little memory.
    struct OpenTileFile {
        std::unique_ptr<TileOutput> output;
        std::int32_t cell;               // the tile's grid cell
        std::uint64_t coordinatesGiven;  // coordinate lines written to it; it owes zero lines for the rest
    };

    bool write(std::size_t index, const char* data, std::size_t size);
    void writeToAll(const char* data, std::size_t size);
    void writeOwnCoordinate(std::size_t index, UvPair uv, LineEnd end);
    bool settleZeroLines(std::size_t index);
    void settleAllZeroLines();
    std::size_t fileOf(TileCell cell);
    void writeToOwners(UvPair uv, LineEnd end);
    void drop(std::size_t index, std::error_code error);
    template <class Step>
    void completeEach(Step step);

    LineEnds lineEnds_;
    bool durable_;
    const CoordinateOwners* owners_;
    bool offset_;
    std::size_t bufferSize_;  // of each tile file
    std::vector<OpenTileFile> files_;
    std::size_t live_ = 0;  // files below this index are still being written; the rest are dropped
    std::optional<SplitFailure> failure_;
    std::size_t lastOwner_ = 0;
    std::uint64_t coordinateLines_ = 0;  // texture-coordinate lines seen in this pass
    LineEnd zeroLinesEnd_ = LineEnd::Lf;  // the line end of the zero lines owed but not yet written
    CrlfConverter crlf_;  // LineEnds::Crlf only
};

}  // namespace quorvane
