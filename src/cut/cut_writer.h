// Writes a cut mesh: the source's bytes, with the rewritten elements in place of theirs and the
// added lines at the end.
#pragma once

#include <string>

#include "cut_plan.h"
#include "platform/source.h"
#include "quorvane/run_options.h"

namespace quorvane {

// Reads the source once more. outPath is complete or absent.
Result<void> writeCut(const Source& source, const CutPlan& plan, const std::string& outPath, const RunOptions& run);

}  // namespace quorvane
