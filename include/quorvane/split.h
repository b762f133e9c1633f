// The UV tile split as a C++ API: which tile files a source gives (plan), and writing them
// (split). The host's export and the quorvane tool both stand on it.
#pragma once

#include <cstddef>
#include <string>

#include "quorvane/error.h"
#include "quorvane/run_options.h"
#include "quorvane/split_options.h"

namespace quorvane {

// Reads the source and says which tile files a split with these options would write: each is
// outputPrefix (a folder ending in a separator, and perhaps the start of a name) followed by the
// tile's file name. Writes nothing. Fails before reading with Errc::badTileNames when the names
// would give two tiles one file or a file outside the folder, and with Errc::tileNameIsSource
// when one of them would be the source itself; with std::errc::not_enough_memory when memory
// runs out.
Result<Plan> plan(const std::string& sourcePath, const std::string& outputPrefix, const SplitOptions& options,
                  const RunOptions& run = {});

// Writes the plan's tile files. Each is written in full before it takes its name, replacing an
// older regular file of that name in one step: a tile file is complete or absent. Anything else
// at that name (a folder, a link, whatever it names, a device, a pipe, a socket) is left as it
// is: the file cannot be created (Errc::notRegularFile; a folder as the system says), which is
// checked when it is begun and again before its rename. A file that cannot be created or written
// stops the split; the files before it stay. The source is held open for the
// whole call and read again for every SplitSplitOptions::filesAtOnce tile files (a large mesh of one tile is read once); a
// source that changes meanwhile fails with Errc::sourceChanged. No tile file replaces the source.
// The plan's files say which were written: they are written in order, so those before the
// first failure.
Result<Plan> split(const std::string& sourcePath, const std::string& outputPrefix, const SplitOptions& options,
                   const RunOptions& run = {});

// A split holds SplitSplitOptions::filesAtOnce tile files open, the source and at most
// descriptorsBesideTileFiles more. For a program that splits several meshes at once: raises the
// process's limit of open files to the most it may have and gives the limit now (0: none to
// speak of), to size the splits by.
inline constexpr std::size_t descriptorsBesideTileFiles = 4;
std::size_t raiseOpenFileLimit();

}  // namespace quorvane
