// Writing the tile files of a plan, in passes over the source: maxOpenTileFiles files a pass.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "plan/split_plan.h"
#include "platform/source.h"
#include "quorvane/options.h"

namespace quorvane {

inline constexpr std::size_t maxOpenTileFiles = 64;

// Writes the plan's files, full copies or per-tile meshes as its mode says. Each pass creates
// its files in order on the calling thread (so the events telling of them keep their order),
// writes them on up to the plan's threads, each reading the source on its own and writing a
// range of the files, then completes them in order on the calling thread. Stops after the first
// pass with a failure. Gives how many of the plan's files were completed: the first ones.
Result<std::size_t> writeTileFiles(const Source& source, const SplitPlan& plan, const Options& options);

}  // namespace quorvane
