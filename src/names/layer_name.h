// Making a host layer name safe to use as a file name.
#pragma once

#include <string_view>

namespace quorvane {

// The characters that may not stand in a file name, in the order they are replaced.
inline constexpr std::string_view forbiddenNameChars = "\\/*?:<>\"|";

// Replaces each forbidden character of the NUL-terminated text in place by '_'.
void cleanLayerNameInPlace(char* name);

}  // namespace quorvane
