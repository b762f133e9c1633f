#include "tool_common.h"

#include <filesystem>

#include "platform/file_system.h"

namespace quorvane::cli {

SourceLocation locateSource(const std::string& path) {
    if (isFolder(path)) {
        std::string prefix = path;
        if (prefix.back() != '/' && prefix.back() != std::filesystem::path::preferred_separator) {
            prefix += '/';
        }
        return {prefix + sourceFileName, prefix};
    }
    std::string folder = std::filesystem::path(path).parent_path().string();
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
    return what + failure.path + ": " + failure.cause.message();
}

}  // namespace quorvane::cli
