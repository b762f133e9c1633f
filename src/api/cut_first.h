// The source cut first, for a split or a one-file asset: the cut mesh is written under the
// source's own file name into a folder of its own ("<source name>.cut-<16 hex digits>"), so that
// what is named after the source is named alike; failures name the source; the folder is
// removed however the work ends.
#pragma once

#include <string>
#include <utility>

#include "platform/file_system.h"
#include "platform/temporary_file.h"
#include "quorvane/cut.h"

namespace quorvane {

// The folder is made in the output's folder, where the files go (a large cut mesh may not fit
// elsewhere), or beside the source where that folder is not there yet: a dry run makes none.
// work(cutPath) -> Result<T>.
template <class T, class Work>
Result<T> onCutMesh(const std::string& sourcePath, const std::string& outputPrefix, const Options& options, Work work) {
    const std::string sourceName(fileNameOf(sourcePath));
    std::string parent = folderOf(outputPrefix + "x");
    if (!isFolder(parent)) parent = folderOf(sourcePath);
    Result<std::string> folder = makeTemporaryFolder(parent, sourceName + ".cut-");
    if (!folder.ok()) return {T{}, std::move(folder.errors)};
    const struct Removal {
        const std::string& folder;
        ~Removal() { removeFolderTree(folder); }
    } removal{folder.value};
    const std::string cutPath = folder.value + "/" + sourceName;
    Options cutOptions;
    cutOptions.stopRequested = options.stopRequested;
    cutOptions.syncToDisk = false;  // the cut mesh is read at once and removed
    Result<T> result;
    if (Result<CutReport> cutMesh = cut(sourcePath, cutPath, cutOptions); !cutMesh.ok()) {
        result.errors = std::move(cutMesh.errors);
    } else {
        result = work(cutPath);
    }
    for (Error& error : result.errors) {
        if (error.path == cutPath) error.path = sourcePath;
    }
    return result;
}

}  // namespace quorvane
