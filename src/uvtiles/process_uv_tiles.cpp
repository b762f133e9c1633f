// The export processUvTiles: the host's folder and mode in, messages on standard output, 1.0 out.
#include <exception>
#include <string>

#include "../host/standard_output.h"
#include "quorvane.h"
#include "split.h"

extern "C" QUORVANE_API float QUORVANE_CALL processUvTiles(const char* folder, double mode) {
    if (folder == nullptr) return 1.0f;
    try {
        const std::string prefix = folder;
        quorvane::SplitObserver observer;
        observer.message = quorvane::writeToStandardOutput;
        quorvane::splitUvTiles(prefix + quorvane::sourceFileName, prefix,
                               quorvane::namingForMode(mode), observer);
    } catch (const std::exception&) {
        // Out of memory while building a path or a tile list: nothing may escape into the host,
        // and the files written so far are complete.
    }
    return 1.0f;
}
