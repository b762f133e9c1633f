// The four functions the host calls. Each is a thin shell over the core: it keeps the host's
// contract (a constant result that only says the call ran, messages on standard output) and
// lets nothing escape into the host's process, whatever happens below it.
#include <string>

#include "host_protocol.h"
#include "names/layer_name.h"
#include "platform/file_system.h"
#include "platform/standard_streams.h"
#include "quorvane.h"
#include "uvtiles/split.h"

namespace {

using namespace quorvane;

// folder is the host's prefix: it ends in a separator, and file names are joined to it as they are.
void splitForHost(const std::string& folder, double mode) {
    SplitOptions options(namingForMode(mode));
    options.writerThreads = writerThreadsFromEnvironment();
    splitWithHostMessages(folder + sourceFileName, folder, options,
                          [](const std::string& text) { writeToStandardOutput(text); });
}

}  // namespace

extern "C" {

QUORVANE_API float QUORVANE_CALL Version(void) { return 1.0f; }

// Works in the host's buffer directly: the result is the same as replacing through a working
// copy, and no memory is needed however long the name is.
QUORVANE_API float QUORVANE_CALL cleanLayerName(char* name) {
    try {
        if (name != nullptr) cleanLayerNameInPlace(name);
    } catch (...) {
    }
    return 4.0f;
}

QUORVANE_API float QUORVANE_CALL createDatFile(const char* path) {
    try {
        if (path != nullptr) createOrEmptyFile(path);
    } catch (...) {
    }
    return 0.0f;
}

// Out of memory while building a path or a tile list, or anything else thrown below: the files
// written so far are complete, and the host's process goes on.
QUORVANE_API float QUORVANE_CALL processUvTiles(const char* folder, double mode) {
    try {
        if (folder != nullptr) splitForHost(folder, mode);
    } catch (...) {
    }
    return 1.0f;
}

}  // extern "C"
