// The split as the public API gives it: plan() and split() over one source held open.
#include "quorvane/split.h"

#include "plan/split_plan.h"
#include "platform/source.h"
#include "write/passes.h"

namespace quorvane {

namespace {

Result<Source> openSource(const std::string& sourcePath, const Options& options) {
    Result<Source> source = Source::open(sourcePath);
    if (source.ok() && options.observer) options.observer(Event{.kind = Event::Kind::SourceOpened, .path = sourcePath});
    return source;
}

}  // namespace

Result<Plan> plan(const std::string& sourcePath, const std::string& outputPrefix, const Options& options) {
    const Result<Source> source = openSource(sourcePath, options);
    if (!source.ok()) return {Plan{}, source.errors};
    Result<SplitPlan> planned = planSplit(source.value, outputPrefix, options);
    return {std::move(planned.value.plan), std::move(planned.errors)};
}

Result<Plan> split(const std::string& sourcePath, const std::string& outputPrefix, const Options& options) {
    const Result<Source> source = openSource(sourcePath, options);
    if (!source.ok()) return {Plan{}, source.errors};
    Result<SplitPlan> planned = planSplit(source.value, outputPrefix, options);
    if (!planned.ok()) return {Plan{}, std::move(planned.errors)};
    const Result<std::size_t> written = writeTileFiles(source.value, planned.value, options);
    Plan& plan = planned.value.plan;
    for (std::size_t i = 0; i < written.value; ++i) plan.files[i].written = true;
    return {std::move(plan), written.errors};
}

}  // namespace quorvane
