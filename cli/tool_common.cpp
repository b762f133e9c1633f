/*
 * Turns a path given to a command into the source to read and the prefix its tile files take. A
 * folder holds the source; any other path is the source, and its tiles go beside it.
 */
#include "tool_common.h"

#include <filesystem>

#include "platform/file_system.h"

namespace quorvane::cli {

std::string folderPrefix(const std::string& folder) {
    // An empty folder stays empty, so names stay relative to the working folder; '/' counts as a
    // separator on every platform.
    if (folder.empty() || folder.back() == '/' || folder.back() == std::filesystem::path::preferred_separator) {
        return folder;
    }
    return folder + '/';
}

SourceLocation locateSource(const std::string& path) {
    if (isFolder(path)) {
        const std::string prefix = folderPrefix(path);
        return {prefix + sourceFileName, prefix};
    }
    std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare name such as a.obj has an empty parent, so its tiles go in the working folder; for
    // /a.obj the parent "/" already ends in a separator.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return {path, folder};
}

std::string sentenceFor(const SplitFailure& failure) {
    const char* what = "";
    switch (failure.step) {
    case SplitFailure::Step::OpenSource: what = "cannot open the source "; break;
    case SplitFailure::Step::ReadSource: what = "cannot read the source "; break;
    case SplitFailure::Step::CreateTile: what = "cannot create the tile file "; break;
    case SplitFailure::Step::WriteTile: what = "cannot write the tile file "; break;
    case SplitFailure::Step::Stopped: what = "stopped while reading "; break;
    }
    std::string sentence = what + failure.path + ": " + failure.cause.message();
    // The detail is added only when there is one, in parentheses after the cause.
    if (!failure.detail.empty()) sentence += " (" + failure.detail + ")";
    return sentence;
}

}  // namespace quorvane::cli
