#pragma once

#include <string>

namespace bench {

// The least a crash-safe split of folder + "output.obj" into copies files can do on Linux, as a
// yardstick for small calls: the source read whole (open, read to its end, close), then each
// file written through an unnamed temporary file in the folder (O_TMPFILE), linked under a
// temporary name and renamed over the file of the last call, "copy_<i>.obj". No check, no
// message, no parsing: nine system calls for one file. Gives false when a call fails.
bool crashSafeFloor(const std::string& folder, int copies);

}  // namespace bench
