// quorvane cut: a mesh's faces cut along the tile lines they span.
#pragma once

#include "arguments.h"

namespace quorvane::cli {

int runCut(const Command& command);

}  // namespace quorvane::cli
