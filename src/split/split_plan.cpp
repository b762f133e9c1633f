#include "split_plan.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/environment.h"
#include "tile_scan.h"

namespace quorvane {

namespace {

constexpr std::uint64_t minBytesPerThread = 4 << 20;

// The coordinate rule: a file for every tile a coordinate lies in.
Plan planOfGrid(const TileGrid& grid) {
    Plan plan;
    for (const TileCounts& counts : grid.occupied()) plan.files.push_back({counts.tile, counts.coordinates, {}});
    plan.coordinatesOutside = grid.coordinatesOutside();
    return plan;
}

Result<Plan> planByCoordinates(const Source& source, const SplitOptions& options, const RunOptions& run) {
    const std::size_t slices = scanThreads(source, threadBudgetOf(run.threads));
    const Result<TileGrid> grid = scanTiles(source, slices, run.stopRequested, options.observer);
    if (!grid.ok()) return {Plan{}, grid.errors};
    return planOfGrid(grid.value);
}

// Names that would give two tiles one file, or a file outside the folder, lose tile files.
Result<void> checkNames(const std::string& outputPrefix, const TileNames& names, std::string_view sourceName) {
    std::optional<Tile> unfit = names.tileWithoutAFileName(sourceName);
    if (!unfit) {
        if (const auto shared = names.tilesSharingAName(sourceName)) unfit = shared->first;
    }
    if (!unfit) return {};
    return failure(Error{Error::Step::CreateOutput, outputPrefix + names.fileName(*unfit, sourceName), Errc::badTileNames});
}

// A source whose own name is one of its tiles' names, in the folder of its tile files, would be
// replaced by that tile's file (or stop the split half-way): refused before anything is read.
Result<void> checkSourceIsNoTileFile(const Source& source, const std::string& outputPrefix, const TileNames& names) {
    if (!names.tileOfName(source.name(), source.name())) return {};
    const std::string path = outputPrefix + std::string(source.name());
    if (!isSameFile(path, source.path())) return {};
    return failure(Error{Error::Step::CreateOutput, path, Errc::tileNameIsSource});
}

// The plan's files named, and what lies outside the tiles told.
void completePlan(SplitPlan& planned, const Source& source, const std::string& outputPrefix, const SplitOptions& options,
                  const RunOptions& run) {
    // A small source's files are written on one thread whatever the machine (one is all that
    // pays for so few bytes), so its first call need not ask the machine for its cores.
    planned.threads = isSmallSource(source, options, run) ? ThreadBudget{1, 0} : threadBudgetOf(run.threads);
    const std::string_view sourceName = source.name();
    for (TileFile& file : planned.plan.files) file.path = outputPrefix + options.names.fileName(file.tile, sourceName);
    const std::uint64_t outside = planned.plan.coordinatesOutside;
    if (outside > 0 && options.observer) options.observer(Event{.kind = Event::Kind::CoordinatesOutside, .count = outside});
}

// The face rule: files for the tiles of faces (and, for full copies, of coordinates no face uses).
Result<SplitPlan> planByFaces(const Source& source, const SplitOptions& options, const RunOptions& run) {
    FaceScanOptions scanOptions;
    scanOptions.stopRequested = run.stopRequested;
    scanOptions.keeps = options.mode == Mode::Meshes ? ScanKeeps::Elements : ScanKeeps::LineOwners;
    const std::size_t threads = faceScanThreads(source, threadBudgetOf(run.threads));
    Result<FaceScan> scan = scanFaces(source, scanOptions, threads, options.observer);
    if (!scan.ok()) return {SplitPlan{}, std::move(scan.errors)};
    Result<SplitPlan> result;
    const std::vector<TileCounts>& counted = scan.value.report.tiles;
    for (const Tile& tile : scan.value.tiles) {
        const auto counts = std::find_if(counted.begin(), counted.end(), [&](const TileCounts& c) { return c.tile == tile; });
        result.value.plan.files.push_back({tile, counts == counted.end() ? 0 : counts->coordinates, {}});
    }
    result.value.plan.coordinatesOutside = scan.value.report.coordinatesOutside;
    result.value.faces = std::move(scan.value);
    return result;
}

}  // namespace

Result<void> checkTileNames(const Source& source, const std::string& outputPrefix, const SplitOptions& options) {
    if (auto named = checkNames(outputPrefix, options.names, source.name()); !named.ok()) return named;
    return checkSourceIsNoTileFile(source, outputPrefix, options.names);
}

Result<SplitPlan> planSplit(const Source& source, const std::string& outputPrefix, const SplitOptions& options,
                            const RunOptions& run) {
    if (auto checked = checkTileNames(source, outputPrefix, options); !checked.ok()) {
        return {SplitPlan{}, std::move(checked.errors)};
    }
    Result<SplitPlan> result;
    if (options.mode == Mode::Coordinates) {
        Result<Plan> plan = planByCoordinates(source, options, run);
        result.value.plan = std::move(plan.value);
        result.errors = std::move(plan.errors);
    } else {
        result = planByFaces(source, options, run);
    }
    if (result.ok()) completePlan(result.value, source, outputPrefix, options, run);
    return result;
}

SplitPlan planOfTiles(const TileGrid& grid, const Source& source, const std::string& outputPrefix,
                      const SplitOptions& options, const RunOptions& run) {
    SplitPlan planned;
    planned.plan = planOfGrid(grid);
    completePlan(planned, source, outputPrefix, options, run);
    return planned;
}

SplitPlan planOfTile(Tile tile, std::uint64_t coordinates, std::uint64_t outside, const Source& source,
                     const std::string& outputPrefix, const SplitOptions& options, const RunOptions& run) {
    SplitPlan planned;
    if (coordinates > 0) planned.plan.files.push_back({tile, coordinates, {}});
    planned.plan.coordinatesOutside = outside;
    completePlan(planned, source, outputPrefix, options, run);
    return planned;
}

namespace {

// Unless the caller asks for several threads exactly, one is the library's choice to make.
bool threadsOurs(const RunOptions& run) { return !run.threads.isExact() || run.threads.count() == 1; }

}  // namespace

bool isSmallSource(const Source& source, const SplitOptions& options, const RunOptions& run) {
    return options.mode == Mode::Coordinates && threadsOurs(run) && source.size() <= smallSourceBytes;
}

std::optional<Tile> tileToWriteWhileScanning(const Source& source, const SplitOptions& options, const RunOptions& run) {
    if (options.mode != Mode::Coordinates || !threadsOurs(run) || source.size() < minBytesPerThread) return std::nullopt;
    if (!checkNames({}, options.names, source.name()).ok()) return std::nullopt;
    if (options.names.tileOfName(source.name(), source.name())) return std::nullopt;  // planSplit says why
    return soleTileOfSamples(source);
}

}  // namespace quorvane
