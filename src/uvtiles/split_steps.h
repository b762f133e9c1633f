// The two steps of a split over one open source, for splitUvTiles and readUvTiles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "coordinate_owners.h"
#include "pass_outputs.h"
#include "split.h"
#include "split_source.h"
#include "worker_threads.h"

namespace quorvane {

// How many threads may share a step of a split: the options' number, or when it is 0 as many
// as the machine has cores, at most maxDefaultThreads, and one only for every minBytesEach of
// work: a writer thread reads and parses the whole source, which a small one does not repay.
inline constexpr unsigned maxDefaultThreads = 8;
inline constexpr std::uint64_t minBytesPerThread = 4 << 20;
struct ThreadBudget {
    unsigned most = 1;
    std::uint64_t minBytesEach = 0;  // 0: as many as most, whatever the size
};
ThreadBudget threadBudgetFor(const SplitOptions& options);

// Reads the whole source once and counts its texture coordinates by tile; fails when the source
// changed while it was read. With more than one thread, each reads and counts a part of the
// source that starts after a line feed, and the counts are added up.
ScanResult scanSource(SplitSource& source, const std::function<bool()>& stopRequested, const SplitObserver& observer,
                      ThreadBudget threads = {});

// The same, and when the source is read in one part, the file of the first tile a coordinate
// falls in, written as the source is read (see FirstTileFile); writeTileFiles takes it over.
ScanResult scanWritingFirstTile(SplitSource& source, const std::string& outputPrefix, const SplitOptions& options,
                                const SplitObserver& observer, std::optional<PrewrittenTile>& firstTile);

struct WriteResult {
    std::vector<std::string> writtenFiles;  // in the order they were completed
    std::vector<SplitFailure> failures;     // in the order they happened
};

// Writes the tile files of the tiles, maxOpenTileFiles of them for each pass over the source. A
// coordinate keeps its value in the file of its tile, or with owners in the files of its owners.
// A tile whose file was written already (prewritten) takes it in its pass.
WriteResult writeTileFiles(SplitSource& source, const std::string& outputPrefix, const std::vector<Tile>& tiles,
                           const SplitOptions& options, const SplitObserver& observer,
                           const CoordinateOwners* owners = nullptr,
                           std::optional<PrewrittenTile> prewritten = std::nullopt);

}  // namespace quorvane
