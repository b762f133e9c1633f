// The face report as a C++ API: the faces of a mesh judged by tile (quorvane/face_report.h).
#pragma once

#include <string>

#include "quorvane/error.h"
#include "quorvane/face_report.h"
#include "quorvane/run_options.h"

namespace quorvane {

// Reads the source (once on one thread, but again for faces that refer further down; twice in
// parts on several threads) and judges every face. Memory: 8 bytes per texture coordinate, and
// counts by tile (20 KiB for each column of 512 tiles in use, for each part).
Result<FaceReport> reportFaces(const std::string& sourcePath, const FaceReportOptions& options = {},
                               const RunOptions& run = {});

}  // namespace quorvane
