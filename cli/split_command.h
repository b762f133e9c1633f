// quorvane split: one or more meshes split into tile files, each mesh's messages together, and
// a summary when there are several.
#pragma once

#include "arguments.h"

namespace quorvane::cli {

int runSplit(const Command& command);

}  // namespace quorvane::cli
