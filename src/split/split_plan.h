// The plan of a split: which tile files it writes, and what the writers need to know of the
// source to write them, from one scan of it as the split's mode needs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "faces/face_scan.h"
#include "pass_files.h"
#include "platform/source.h"
#include "quorvane/run_options.h"
#include "quorvane/split_options.h"

namespace quorvane {

struct SplitPlan {
    Plan plan;
    FaceScan faces;  // Faces and Meshes: what the faces' tiles decide
    ThreadBudget threads;
    // A small source's only tile file, made in memory as the source was scanned, for the writing
    // to make and complete (see scanSmallSource); none otherwise.
    std::unique_ptr<PreparedTileFile> prepared;
    // A small source as it was read whole, which the passes read in its place; empty otherwise.
    std::unique_ptr<char[]> held;
    std::size_t heldSize = 0;
};

// Fails before anything is read when the names would give two tiles one file, or a file outside
// the folder (Errc::badTileNames), or a tile file would be the source itself (Errc::tileNameIsSource).
Result<void> checkTileNames(const Source& source, const std::string& outputPrefix, const SplitOptions& options);

// Scans the source as the options' mode needs, tells the observer of coordinates outside the
// tiles, and names each tile's file: outputPrefix and the tile's file name. Fails before
// anything is read when the names would give two tiles one file, or a file outside the folder
// (Errc::badTileNames); per-tile meshes fail when an element cannot be renumbered (see
// scanFaces), before anything is written.
Result<SplitPlan> planSplit(const Source& source, const std::string& outputPrefix, const SplitOptions& options,
                            const RunOptions& run);

// The plan of a split by coordinates from the counts of a scan already made, told as planSplit
// tells it.
SplitPlan planOfTiles(const TileGrid& grid, const Source& source, const std::string& outputPrefix,
                      const SplitOptions& options, const RunOptions& run);
// The same, for a scan that found coordinates in one tile at most: coordinates in tile, outside
// beyond the tiles.
SplitPlan planOfTile(Tile tile, std::uint64_t coordinates, std::uint64_t outside, const Source& source,
                     const std::string& outputPrefix, const SplitOptions& options, const RunOptions& run);

// A small source is read whole at once and scanned in memory, its tile file made as it is scanned
// where it has one (scanSmallSource): by coordinates, with the library's threads or one, for a
// source of at most smallSourceBytes.
inline constexpr std::uint64_t smallSourceBytes = 64 * 1024;
bool isSmallSource(const Source& source, const SplitOptions& options, const RunOptions& run);

// A large mesh of one tile is read once: its file written as its source is scanned. Whether the
// split may be made so, and the tile: only by coordinates, with the library's threads or one,
// for a source of 4 MiB or more whose coordinates, sampled, all lie in one tile.
std::optional<Tile> tileToWriteWhileScanning(const Source& source, const SplitOptions& options, const RunOptions& run);

}  // namespace quorvane
