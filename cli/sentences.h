// What the tool's commands share: where a PATH's mesh and tile files are, the exit statuses, and
// the tool's own words for the library's failures.
#pragma once

#include <string>
#include <string_view>

#include "quorvane/cut_options.h"
#include "quorvane/error.h"

namespace quorvane::cli {

inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;
inline constexpr int exitFindings = 3;  // check: faces span tiles, or something is bad or outside

struct SourceLocation {
    std::string sourcePath;
    std::string outputPrefix;
};

// A folder stands for the output.obj inside it; anything else is the OBJ file itself, and the
// tile files go beside it.
SourceLocation locateSource(const std::string& path);

// The folder as a prefix of the paths in it: ending in a separator.
std::string folderPrefix(const std::string& folder);

// Makes the folder of --out (empty: none asked for) with its parents, if missing; says why not on
// standard error and returns false when it cannot.
bool makeOutputFolder(const std::string& folder);

// A failure as a sentence for the person at the terminal, without "quorvane: " or a line end.
// output: what the command writes, as a failure to make or write it names it.
std::string sentenceFor(const Error& error, std::string_view output = "tile file");
// The faces the cut left whole, which span tiles still (empty where none): for split --cut.
std::string cutLeftWhole(const CutReport& report, std::uint64_t maxCutTiles);
// What is wrong with a face, line or point, as the reports and sentences say it.
std::string problemText(const ElementProblem& problem);

}  // namespace quorvane::cli
