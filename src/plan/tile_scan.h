// The coordinate scan: which tiles a source's texture coordinates lie in, and how many in each.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/source.h"
#include "quorvane/options.h"
#include "tile_grid.h"

namespace quorvane {

// Reads the whole source and counts its texture coordinates by tile. In more than one part,
// each part starts just after a line feed and is read on a thread of its own, and the counts are
// added up; the calling thread tells the progress of them all. Fails when the source changed.
// parts: 0 is taken for 1.
Result<TileGrid> scanTiles(const Source& source, std::size_t parts, const std::function<bool()>& stopRequested,
                           const std::function<void(const Event&)>& observer);

}  // namespace quorvane
