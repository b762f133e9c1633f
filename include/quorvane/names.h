// A host's layer name made safe to use as a file name, as the export cleanLayerName makes it in
// the host's buffer.
#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// The name with each of the nine characters \ / * ? : < > " | replaced by '_'; every other byte,
// and the length, stays.
std::string cleanedLayerName(std::string_view name);

}  // namespace quorvane
