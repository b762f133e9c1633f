// The file of the first tile a mesh's coordinates fall in, written while the source is scanned:
// a mesh of one tile is then read once, the scan being the only pass over the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pass_outputs.h"
#include "split.h"
#include "split_source.h"
#include "tile_file_set.h"
#include "tile_grid.h"

namespace quorvane {

// The tile whose file name the first tile's file is made under, before its tile is known.
inline constexpr Tile firstTilePlaceholder{0, 0};

// The line splitter's handler for a scan that also writes: counts every coordinate by tile, and
// writes the first tile's file. The file is made before its tile is known, under the
// placeholder's name; the pass that has its tile gives it its own.
class FirstTileFile {
public:
    // Makes the file; nothing when it cannot be made here (the tile is then written as any other).
    static std::unique_ptr<FirstTileFile> start(const SplitSource& source, const std::string& outputPrefix,
                                                const SplitOptions& options);
    FirstTileFile(const SplitSource& source, const SplitOptions& options);

    void passOn(const char* data, std::size_t size) { files_.passOn(data, size); }
    void texCoord(UvPair uv, LineEnd end) {
        const std::optional<Tile> tile = gridTileOf(uv);
        grid_.mark(tile, 1);
        if (tile) placeFirst(*tile);
        files_.texCoord(uv, end);
    }
    void plainCoordinates(const char* printed, std::size_t size, std::uint64_t count, std::optional<Tile> tile,
                          LineEnd end) {
        grid_.mark(tile, count);
        if (tile) placeFirst(*tile);
        files_.plainCoordinates(printed, size, count, tile, end);
    }

    // After the whole text: the file, when a coordinate fell in a tile.
    std::optional<PrewrittenTile> finish();
    // The coordinates counted by tile.
    TileGrid takeGrid() { return std::move(grid_); }

private:
    void placeFirst(Tile tile) {
        if (placed_) return;
        outputs_.assignTile(0, tile);
        placed_ = true;
    }

    TileGrid grid_;
    PassOutputs outputs_;
    TileFileSet files_;
    bool placed_ = false;
};

}  // namespace quorvane
