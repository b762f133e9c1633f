// Files written as the tile files are.
#pragma once

#include <string>
#include <string_view>

#include "quorvane/error.h"

namespace quorvane {

// What a whole file may replace, beyond what the system allows: a file written beside a mesh
// must not take the place of the mesh, nor of what a link, a pipe or a device stands for.
struct WholeFileTarget {
    // Only a regular file or a free name: a link, a folder, a pipe, a device or a socket fails
    // with Errc::notRegularFile.
    bool regularFileOnly = false;
    // A file the path must not name, through links or other spellings, such as the source being
    // read: it fails with std::errc::file_exists. Empty for none.
    std::string notSameAs;
};

// Whether path may be written as target allows, writing nothing: the check writeWholeFile makes
// before it creates its file and again just before that file takes the name. Failures are of
// Error::Step::CreateOutput on path.
Result<void> checkWholeFileTarget(const std::string& path, const WholeFileTarget& target);

// Writes bytes to path complete or not at all: into a temporary file in path's folder that
// takes the name only when whole, replacing any file there in one step, and that vanishes if
// the process dies first. What target refuses is left as it is.
Result<void> writeWholeFile(const std::string& path, std::string_view bytes, const WholeFileTarget& target = {});

}  // namespace quorvane
