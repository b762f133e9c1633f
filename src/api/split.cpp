// The split as the public API gives it: plan() and split() over one source held open.
#include "quorvane/split.h"

#include "plan/split_plan.h"
#include "platform/source.h"
#include "write/passes.h"

namespace quorvane {

namespace {

Result<Source> openSource(const std::string& sourcePath, const Options& options) {
    Result<Source> source = Source::open(sourcePath);
    if (source.ok() && options.observer) options.observer(SourceOpened{sourcePath});
    return source;
}

}  // namespace

Result<Plan> plan(const std::string& sourcePath, const std::string& outputPrefix, const Options& options) {
    const Result<Source> source = openSource(sourcePath, options);
    if (!source.ok()) return {Plan{}, source.errors};
    Result<SplitPlan> planned = planSplit(source.value, outputPrefix, options);
    return {std::move(planned.value.plan), std::move(planned.errors)};
}

Result<SplitReport> split(const std::string& sourcePath, const std::string& outputPrefix, const Options& options) {
    const Result<Source> source = openSource(sourcePath, options);
    if (!source.ok()) return {SplitReport{}, source.errors};
    Result<SplitPlan> planned = planSplit(source.value, outputPrefix, options);
    if (!planned.ok()) return {SplitReport{}, std::move(planned.errors)};
    Result<std::vector<std::string>> written = writeTileFiles(source.value, planned.value, options);
    return {SplitReport{std::move(planned.value.plan), std::move(written.value)}, std::move(written.errors)};
}

}  // namespace quorvane
