// The process's environment, as it is now.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quorvane {

// The variable's value, or nothing when it is not set. On Windows it is read from the process
// (not a copy the runtime made when the library was loaded), so that a host may set it later.
std::optional<std::string> environmentVariable(const char* name);

// The machine's cores, at least 1, read once for the process: the system reads a file for it,
// which a small mesh's call would feel.
unsigned machineCores();

// The cores not kept busy now, by the load average of the last minute: from 1 to machineCores().
// Reads a file each time on Linux; Windows, which keeps no load average, gives machineCores().
unsigned idleCores();

// Raises the process's limit of open files to the most it may have, where that is more, and
// gives the limit now; 0 when there is none to speak of (Windows' handles).
std::size_t raiseOpenFileLimitOfProcess();

}  // namespace quorvane
