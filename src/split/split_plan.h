// The plan of a split: which tile files it writes, and what the writers need to know of the
// source to write them, from one scan of it as the split's mode needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "faces/face_scan.h"
#include "platform/source.h"
#include "quorvane/options.h"

namespace quorvane {

// The options' number of threads, as it is; or when it is 0, as many as the machine has cores
// (or options.maxThreads), at most 8, and one only for every 4 MiB of work.
ThreadBudget threadBudgetFor(const Options& options);

struct SplitPlan {
    Plan plan;
    FaceScan faces;  // Faces and Meshes: what the faces' tiles decide
    ThreadBudget threads;
};

// Scans the source as the options' mode needs, tells the observer of coordinates outside the
// tiles, and names each tile's file: outputPrefix and the tile's file name. Fails before
// anything is read when the names would give two tiles one file, or a file outside the folder
// (Errc::badTileNames); per-tile meshes fail when an element cannot be renumbered (see
// scanFaces), before anything is written.
Result<SplitPlan> planSplit(const Source& source, const std::string& outputPrefix, const Options& options);

// The plan of a split by coordinates from the counts of a scan already made, told as planSplit
// tells it.
SplitPlan planOfTiles(const TileGrid& grid, const Source& source, const std::string& outputPrefix,
                      const Options& options);

// A large mesh of one tile is read once: its file written as its source is scanned. Whether the
// split may be made so, and the tile: only by coordinates, with the library's threads or one,
// for a source of 4 MiB or more whose coordinates, sampled, all lie in one tile.
std::optional<Tile> tileToWriteWhileScanning(const Source& source, const Options& options);

}  // namespace quorvane
