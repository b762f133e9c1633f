// The process's environment, as it is now.
#pragma once

#include <optional>
#include <string>

namespace quorvane {

// The variable's value, or nothing when it is not set. On Windows it is read from the process
// (not a copy the runtime made when the library was loaded), so that a host may set it later.
std::optional<std::string> environmentVariable(const char* name);

}  // namespace quorvane
