// The face scan's report as the tool prints it: a table for people, one JSON object for
// pipelines, and the verdict of `quorvane check`.
#pragma once

#include <functional>
#include <string>

#include "quorvane/face_report.h"

namespace quorvane::cli {

// The tiles, one a row, then the totals and the listed faces.
std::string reportText(const FaceReport& report);
// What `check` finds wrong, one finding a line, then the listed faces; "ok: ..." when nothing.
std::string checkText(const FaceReport& report);
// The report as one JSON object, ending in a line feed.
std::string reportJson(const FaceReport& report, const std::string& sourcePath);
// check's findings as a SARIF 2.1.0 log, ending in a line feed: each listed face a result at its
// line of the source (a spanning face a warning, a bad face an error). The log is handed to write
// in pieces of about 64 KiB, made as they go, so that a log of many faces is never whole in memory.
void writeSarif(const FaceReport& report, const std::string& sourcePath,
                const std::function<void(const std::string&)>& write);
// No face spans tiles, and nothing is bad or outside tiles 0 to 511.
bool isClean(const FaceReport& report);

}  // namespace quorvane::cli
