// The split as the public API gives it: plan() and split() over one source held open.
#include "quorvane/split.h"

#include <algorithm>
#include <new>
#include <optional>
#include <system_error>

#include "cut/cut_first.h"
#include "split_plan.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/source.h"
#include "platform/temporary_file.h"
#include "quorvane/cut.h"
#include "passes.h"

namespace quorvane {

namespace {

// A large mesh of one tile is read once; so is a small mesh, held whole; any other is scanned,
// then written in passes.
Result<SplitPlan> planWritingWhatItCan(const Source& source, const std::string& outputPrefix, const SplitOptions& options,
                                       const RunOptions& run) {
    if (const std::optional<Tile> tile = tileToWriteWhileScanning(source, options, run)) {
        return scanWritingTile(source, outputPrefix, options, run, *tile);
    }
    if (isSmallSource(source, options, run)) return scanSmallSource(source, outputPrefix, options, run);
    return planSplit(source, outputPrefix, options, run);
}

bool allWritten(const Plan& plan) {
    return std::all_of(plan.files.begin(), plan.files.end(), [](const TileFile& file) { return file.written; });
}

Result<Plan> splitSource(const Source& source, const std::string& outputPrefix, const SplitOptions& options,
                         const RunOptions& run) {
    Result<SplitPlan> planned = planWritingWhatItCan(source, outputPrefix, options, run);
    Plan& plan = planned.value.plan;
    if (!planned.ok() || allWritten(plan)) return {std::move(plan), std::move(planned.errors)};
    if (options.beforeWriting) {
        if (Result<void> approved = options.beforeWriting(plan); !approved.ok()) return {std::move(plan), std::move(approved.errors)};
    }
    const Result<std::size_t> written = writeTileFiles(source, planned.value, options, run);
    for (std::size_t i = 0; i < written.value; ++i) plan.files[i].written = true;
    return {std::move(plan), written.errors};
}

// Memory running out, on the calling thread or on one of a call's own, fails the call as a
// source that cannot be read: the tile files completed before stay, whole.
Error outOfMemory(const std::string& sourcePath) {
    return {Error::Step::ReadSource, sourcePath, std::make_error_code(std::errc::not_enough_memory)};
}

// work(source, options) on a source that is open, told as opened.
template <class Work>
Result<Plan> onOpenSource(const Source& source, const SplitOptions& options, Work work) {
    try {
        if (options.observer) options.observer(Event{.kind = Event::Kind::SourceOpened, .path = source.path()});
        return work(source, options);
    } catch (const std::bad_alloc&) {
        return failure<Plan>(outOfMemory(source.path()));
    }
}

// work(source, options) on the source at sourcePath.
template <class Work>
Result<Plan> onSource(const std::string& sourcePath, const SplitOptions& options, Work work) {
    try {
        const Result<Source> source = Source::open(sourcePath);
        if (!source.ok()) return {Plan{}, source.errors};
        return onOpenSource(source.value, options, work);
    } catch (const std::bad_alloc&) {
        return failure<Plan>(outOfMemory(sourcePath));
    }
}

// The options for splitting the cut mesh in the source's place: no tile file may be the source.
SplitOptions optionsForCutMesh(const SplitOptions& options, const std::string& sourcePath) {
    SplitOptions inner = options;
    inner.cutFirst.reset();
    inner.beforeWriting = [&options, &sourcePath](const Plan& plan) -> Result<void> {
        for (const TileFile& file : plan.files) {
            if (file.path == sourcePath || isSameFile(file.path, sourcePath)) {
                return failure(Error{Error::Step::CreateOutput, file.path, Errc::tileNameIsSource});
            }
        }
        return options.beforeWriting ? options.beforeWriting(plan) : Result<void>{};
    };
    return inner;
}

// work(source, options) on the source at sourcePath, or, to cut it first, on its cut mesh read in
// its place (see cut_first.h) with options for that.
template <class Work>
Result<Plan> onSourceOrCutMesh(const std::string& sourcePath, const std::string& outputPrefix,
                               const SplitOptions& options, const RunOptions& run, Work work) {
    if (!options.cutFirst) return onSource(sourcePath, options, work);
    const SplitOptions inner = optionsForCutMesh(options, sourcePath);
    return onCutMesh<Plan>(sourcePath, outputPrefix, *options.cutFirst, run,
                           [&](const Source& cutMesh) { return onOpenSource(cutMesh, inner, work); });
}

}  // namespace

Result<Plan> plan(const std::string& sourcePath, const std::string& outputPrefix, const SplitOptions& options,
                  const RunOptions& run) {
    return onSourceOrCutMesh(sourcePath, outputPrefix, options, run, [&](const Source& source, const SplitOptions& chosen) {
        Result<SplitPlan> planned = planSplit(source, outputPrefix, chosen, run);
        return Result<Plan>{std::move(planned.value.plan), std::move(planned.errors)};
    });
}

Result<Plan> split(const std::string& sourcePath, const std::string& outputPrefix, const SplitOptions& options,
                   const RunOptions& run) {
    return onSourceOrCutMesh(sourcePath, outputPrefix, options, run, [&](const Source& source, const SplitOptions& chosen) {
        return splitSource(source, outputPrefix, chosen, run);
    });
}

std::size_t raiseOpenFileLimit() { return raiseOpenFileLimitOfProcess(); }

}  // namespace quorvane
