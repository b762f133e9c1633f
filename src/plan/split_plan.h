// The plan of a split: which tile files it writes, and what the writers need to know of the
// source to write them, from one scan of it as the split's mode needs.
#pragma once

#include <cstdint>
#include <string>

#include "face_scan.h"
#include "platform/source.h"
#include "quorvane/options.h"

namespace quorvane {

// How many threads may share the scan and each pass's writing.
struct ThreadBudget {
    unsigned most = 1;
    // One thread for every this many bytes of work, at most: a writer thread reads and parses
    // the whole source, which a small one does not repay. 0: as many as most, whatever the size.
    std::uint64_t minBytesEach = 0;
};

// The options' number of threads, as it is; or when it is 0, as many as the machine has cores
// (or options.maxThreads), at most 8, and one only for every 4 MiB of work.
ThreadBudget threadBudgetFor(const Options& options);

struct SplitPlan {
    Plan plan;
    FaceScan faces;  // Faces and Meshes: what the faces' tiles decide
    ThreadBudget threads;
};

// Scans the source as the options' mode needs, tells the observer of coordinates outside the
// tiles, and names each tile's file: outputPrefix and the tile's file name. Per-tile meshes
// fail when an element cannot be renumbered (see scanFaces), before anything is written.
Result<SplitPlan> planSplit(const Source& source, const std::string& outputPrefix, const Options& options);

}  // namespace quorvane
