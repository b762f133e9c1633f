// The four functions the host calls. Each is a thin shell over the core: it keeps the host's
// contract (a constant result that only says the call ran, messages on standard output) and
// lets nothing escape into the host's process, whatever happens below it.
#include <string>

#include "host_messages.h"
#include "names/layer_name.h"
#include "platform/file_system.h"
#include "platform/standard_output.h"
#include "quorvane.h"
#include "quorvane/split.h"
#include "quorvane/version.h"

namespace {

using namespace quorvane;

void print(const std::string& text) {
    if (!text.empty()) writeToStandardOutput(text);
}

// folder is the host's prefix: it ends in a separator, and file names are joined to it as they
// are. Events are printed as they happen, failures after, in the order they happened; the
// messages of the call share one guard against SIGPIPE.
void splitForHost(const std::string& folder, double mode) {
    const StandardOutputSession messages;
    SplitOptions options;
    options.names = namingForMode(mode);
    options.observer = [](const Event& event) { print(hostMessage(event)); };
    RunOptions run;
    run.threads = threadsFromEnvironment();
    const Result<Plan> result = split(folder + hostSourceFileName, folder, options, run);
    for (const Error& error : result.errors) print(hostMessage(error));
}

}  // namespace

extern "C" {

QUORVANE_API float QUORVANE_CALL Version(void) {
    return static_cast<float>(QUORVANE_VERSION_MAJOR) + static_cast<float>(QUORVANE_VERSION_MINOR) / 10.0f;
}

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
        if (path != nullptr) (void)createOrEmptyFile(path);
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
