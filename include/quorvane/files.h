// Files written as the tile files are.
#pragma once

#include <string>
#include <string_view>

#include "quorvane/error.h"

namespace quorvane {

// Writes bytes to path complete or not at all: into a temporary file in path's folder that
// takes the name only when whole, replacing any file there in one step, and that vanishes if
// the process dies first.
Result<void> writeWholeFile(const std::string& path, std::string_view bytes);

}  // namespace quorvane
