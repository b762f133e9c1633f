#include "quorvane/cut.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <system_error>

#include "cut_plan.h"
#include "platform/file_system.h"
#include "platform/source.h"
#include "cut_writer.h"

namespace quorvane {

std::string defaultCutPath(const std::string& sourcePath) {
    std::string stem = sourcePath;
    const std::string_view name = fileNameOf(stem);
    if (name.size() > 4) {
        std::string extension(name.substr(name.size() - 4));
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".obj") stem.resize(stem.size() - 4);
    }
    return stem + ".cut.obj";
}

Result<CutReport> cut(const std::string& sourcePath, const std::string& outPath, const CutOptions& options,
                      const RunOptions& run) {
    if (outPath == sourcePath || isSameFile(outPath, sourcePath)) {
        return failure<CutReport>(Error{Error::Step::CreateOutput, outPath, Errc::outputIsSource});
    }
    try {
        Result<Source> source = Source::open(sourcePath);
        if (!source.ok()) return {CutReport{}, std::move(source.errors)};
        // What may not be replaced is refused before the source is read (see checkReplaceable),
        // once it is known to be there: a source that cannot be opened is the first failure.
        if (Result<void> replaceable = checkReplaceable(outPath, sourcePath); !replaceable.ok()) {
            return {CutReport{}, std::move(replaceable.errors)};
        }
        Result<CutPlan> plan = planCut(source.value, options, run);
        if (!plan.ok()) return {CutReport{}, std::move(plan.errors)};
        Result<void> written = writeCut(source.value, plan.value, outPath, run);
        return {plan.value.report, std::move(written.errors)};
    } catch (const std::bad_alloc&) {
        // As a split does: memory running out fails the call as a source that cannot be read.
        return failure<CutReport>(Error{Error::Step::ReadSource, sourcePath, std::make_error_code(std::errc::not_enough_memory)});
    }
}

}  // namespace quorvane
