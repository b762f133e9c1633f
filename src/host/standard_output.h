// The exports' messages go to the process's standard output, flushed at once so that a host
// sees each one as it happens.
#pragma once

#include <string_view>

namespace quorvane {

void writeToStandardOutput(std::string_view text);

}  // namespace quorvane
