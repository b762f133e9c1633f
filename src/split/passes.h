// Writing the tile files of a plan, in passes over the source of SplitOptions::filesAtOnce files each.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "split_plan.h"
#include "platform/source.h"
#include "quorvane/split_options.h"

namespace quorvane {

// Writes the plan's files, full copies or per-tile meshes as its mode says. Each pass creates
// its files in order on the calling thread (so the events telling of them keep their order),
// writes them on up to the plan's threads, each reading the source on its own and writing a
// range of the files, then completes them in order on the calling thread. Stops after the first
// pass with a failure. Gives how many of the plan's files were completed: the first ones.
Result<std::size_t> writeTileFiles(const Source& source, const SplitPlan& plan, const SplitOptions& options,
                                   const RunOptions& run);

// A mesh whose coordinates, sampled, lie in one tile (tileToWriteWhileScanning): the file of that
// tile written as an ordinary pass of one file while the source is scanned, so that the source is
// read once. Gives the plan the scan makes, with its file written when that tile is the plan's
// only one; otherwise the file is dropped, nothing is written, and the plan is for
// writeTileFiles. Where the file cannot even be made, the scan is made as planSplit makes it.
Result<SplitPlan> scanWritingTile(const Source& source, const std::string& outputPrefix, const SplitOptions& options,
                                  const RunOptions& run, Tile tile);

// A small source (isSmallSource), read whole at once: scanned in memory, its one tile's file made
// there as it is scanned, in the buffer of a file not yet made, where a quick look at the text
// guesses that tile and the scan finds no other (and the file fits the buffer). Gives the plan
// as planSplit does, told as it tells it, with that file prepared for writeTileFiles to make and
// complete (as a pass would, the source not read again); or else with the text held for the
// passes to read in the source's place. Either way the source is read once, and checked as the
// scan checks it.
Result<SplitPlan> scanSmallSource(const Source& source, const std::string& outputPrefix, const SplitOptions& options,
                                  const RunOptions& run);

}  // namespace quorvane
