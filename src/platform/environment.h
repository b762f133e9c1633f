// The process's environment, as it is now.
#pragma once

#include <optional>
#include <string>

namespace quorvane {

// The variable's value, or nothing when it is not set. On Windows it is read from the process
// (not a copy the runtime made when the library was loaded), so that a host may set it later.
std::optional<std::string> environmentVariable(const char* name);

// The machine's cores, at least 1, read once for the process: the system reads a file for it,
// which a small mesh's call would feel.
unsigned machineCores();

}  // namespace quorvane
