// The source cut first, for a split or a one-file asset. The cut mesh is written in a place of its
// own and read through its open file once its name is taken away (see ScratchFile), so that
// nothing of it stays however the work ends; it is read in the source's place, so that what is
// made and told is named after the source. Failures of the cut mesh itself name it, at that
// place, as the cut mesh (Error::cutMesh); those of reading the source name the source.
#pragma once

#include <string>
#include <utility>

#include "platform/file_system.h"
#include "platform/source.h"
#include "platform/temporary_file.h"
#include "quorvane/cut.h"

namespace quorvane {

// The source's cut mesh, written at place and taken from it, to be read in the source's place;
// report: what the cut did.
inline Result<Source> cutInto(ScratchFile& place, const std::string& sourcePath, const CutOptions& options,
                              const RunOptions& run, CutReport& report) {
    RunOptions cutRun;
    cutRun.stopRequested = run.stopRequested;
    cutRun.syncToDisk = false;  // the cut mesh is read at once and never kept
    Result<CutReport> written = cut(sourcePath, place.path(), options, cutRun);
    if (!written.ok()) return {Source{}, std::move(written.errors)};
    report = written.value;
    Result<File> taken = place.takeForReading();
    if (!taken.ok()) return {Source{}, std::move(taken.errors)};
    return Source::ofFile(std::move(taken.value), sourcePath);
}

// The cut mesh goes in the output's folder, where the files go (a large one may not fit
// elsewhere), or beside the source where that folder is not there yet: a dry run makes none.
// work(const Source& cutMesh) -> Result<T>; T's field cut gets what the cut did.
template <class T, class Work>
Result<T> onCutMesh(const std::string& sourcePath, const std::string& outputPrefix, const CutOptions& options,
                    const RunOptions& run, Work work) {
    std::string folder = folderOf(outputPrefix + "x");
    if (!isFolder(folder)) folder = folderOf(sourcePath);
    Result<ScratchFile> place = ScratchFile::make(folder, fileNameOf(sourcePath), ".cut-");
    Result<T> result;
    CutReport report;
    if (!place.ok()) {
        for (Error& error : place.errors) error.cutMesh = true;
        result.errors = std::move(place.errors);
    } else if (Result<Source> cutMesh = cutInto(place.value, sourcePath, options, run, report); !cutMesh.ok()) {
        result.errors = std::move(cutMesh.errors);
    } else {
        result = work(cutMesh.value);
        result.value.cut = report;
    }
    for (Error& error : result.errors) {
        if (error.path == place.value.path()) error.cutMesh = true;
    }
    return result;
}

}  // namespace quorvane
