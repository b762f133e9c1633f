// The coordinate scan: which tiles a source's texture coordinates lie in, and how many in each.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "obj/obj_reader.h"
#include "platform/source.h"
#include "quorvane/split_options.h"
#include "tiles/tile_grid.h"

namespace quorvane {

// Counts each texture coordinate in its tile, as a consumer of the OBJ reader: the scan's own,
// for any reading of the source that is also its scan. A line too long to hold is read from the
// first piece of it that is held.
struct CoordinateCounter {
    TileGrid& grid;

    void count(std::optional<Tile> tile) { grid.countCoordinates(tile, 1); }
    void text(std::string_view) {}
    void line(const ObjLine& line);
};

// What the scan counts of a coordinate line (or a piece of one, of which only the first counts):
// nothing for no coordinate, else the tile it lies in, or nothing inside for one outside the
// tiles.
std::optional<std::optional<Tile>> coordinateOfLine(const ObjLine& line);

// Reads the whole source and counts its texture coordinates by tile. In more than one slice,
// each slice starts just after a line feed and is read on a thread of its own, and the counts are
// added up; the calling thread tells the progress of them all. Fails when the source changed.
// slices: 0 is taken for 1.
Result<TileGrid> scanTiles(const Source& source, std::size_t slices, const std::function<bool()>& stopRequested,
                           const std::function<void(const Event&)>& observer);

// The one tile the coordinates at a few places spread over the source lie in, when they all lie
// in one: a guess at a mesh of one tile before it is scanned. Nothing when they lie in several or
// none, or the source cannot be read there.
std::optional<Tile> soleTileOfSamples(const Source& source);

// The tile of the first coordinate line in a tile that a quick look finds ("vt" at a line's start,
// after blanks, and numbers in a tile): a guess at a small mesh's one tile before it is scanned.
// The scan decides: a wrong guess costs only the copy made in memory as it went.
std::optional<Tile> firstTileOfText(std::string_view text);

}  // namespace quorvane
