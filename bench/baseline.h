#pragma once

#include <string>

namespace bench {

// Splits folder + "output.obj" as the plain algorithm does; folder ends in a separator.
void baselineSplit(const std::string& folder);

}  // namespace bench
