// The split as the public API gives it: plan() and split() over one source held open.
#include "quorvane/split.h"

#include <algorithm>
#include <new>
#include <optional>
#include <system_error>

#include "cut_first.h"
#include "plan/split_plan.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/source.h"
#include "platform/temporary_file.h"
#include "quorvane/cut.h"
#include "write/passes.h"

namespace quorvane {

namespace {

Result<Source> openSource(const std::string& sourcePath, const Options& options) {
    Result<Source> source = Source::open(sourcePath);
    if (source.ok() && options.observer) options.observer(Event{.kind = Event::Kind::SourceOpened, .path = sourcePath});
    return source;
}

// A large mesh of one tile is read once; any other is scanned, then written in passes.
Result<SplitPlan> planWritingWhatItCan(const Source& source, const std::string& outputPrefix, const Options& options) {
    if (const std::optional<Tile> tile = tileToWriteWhileScanning(source, options)) {
        return scanWritingTile(source, outputPrefix, options, *tile);
    }
    return planSplit(source, outputPrefix, options);
}

bool allWritten(const Plan& plan) {
    return std::all_of(plan.files.begin(), plan.files.end(), [](const TileFile& file) { return file.written; });
}

Result<Plan> splitSource(const Source& source, const std::string& outputPrefix, const Options& options) {
    Result<SplitPlan> planned = planWritingWhatItCan(source, outputPrefix, options);
    Plan& plan = planned.value.plan;
    if (!planned.ok() || allWritten(plan)) return {std::move(plan), std::move(planned.errors)};
    if (options.beforeWriting) {
        if (Result<void> approved = options.beforeWriting(plan); !approved.ok()) return {std::move(plan), std::move(approved.errors)};
    }
    const Result<std::size_t> written = writeTileFiles(source, planned.value, options);
    for (std::size_t i = 0; i < written.value; ++i) plan.files[i].written = true;
    return {std::move(plan), written.errors};
}

// Memory running out, on the calling thread or on one of a call's own, fails the call as a
// source that cannot be read: the tile files completed before stay, whole.
Error outOfMemory(const std::string& sourcePath) {
    return {Error::Step::ReadSource, sourcePath, std::make_error_code(std::errc::not_enough_memory)};
}

// The options for splitting the cut mesh at cutPath in place of the source: what they tell and
// fail with names the source, and no tile file may be the source.
Options optionsForCutMesh(const Options& options, const std::string& sourcePath, const std::string& cutPath) {
    Options inner = options;
    inner.cutFirst = false;
    if (options.observer) {
        inner.observer = [&options, &sourcePath, &cutPath](const Event& event) {
            Event told = event;
            if (told.path == cutPath) told.path = sourcePath;
            options.observer(told);
        };
    }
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

// The source cut first (see cut_first.h), its cut mesh split with options for it.
template <class Work>
Result<Plan> withCutMesh(const std::string& sourcePath, const std::string& outputPrefix, const Options& options, Work work) {
    return onCutMesh<Plan>(sourcePath, outputPrefix, options,
                           [&](const std::string& cutPath) { return work(cutPath, optionsForCutMesh(options, sourcePath, cutPath)); });
}

}  // namespace

Result<Plan> plan(const std::string& sourcePath, const std::string& outputPrefix, const Options& options) {
    if (options.cutFirst) {
        return withCutMesh(sourcePath, outputPrefix, options, [&](const std::string& cutPath, const Options& inner) {
            return plan(cutPath, outputPrefix, inner);
        });
    }
    try {
        const Result<Source> source = openSource(sourcePath, options);
        if (!source.ok()) return {Plan{}, source.errors};
        Result<SplitPlan> planned = planSplit(source.value, outputPrefix, options);
        return {std::move(planned.value.plan), std::move(planned.errors)};
    } catch (const std::bad_alloc&) {
        return failure<Plan>(outOfMemory(sourcePath));
    }
}

Result<Plan> split(const std::string& sourcePath, const std::string& outputPrefix, const Options& options) {
    if (options.cutFirst) {
        return withCutMesh(sourcePath, outputPrefix, options, [&](const std::string& cutPath, const Options& inner) {
            return split(cutPath, outputPrefix, inner);
        });
    }
    try {
        const Result<Source> source = openSource(sourcePath, options);
        if (!source.ok()) return {Plan{}, source.errors};
        return splitSource(source.value, outputPrefix, options);
    } catch (const std::bad_alloc&) {
        return failure<Plan>(outOfMemory(sourcePath));
    }
}

std::size_t raiseOpenFileLimit() { return raiseOpenFileLimitOfProcess(); }

}  // namespace quorvane
