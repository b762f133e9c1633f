// The face report as a C++ API: the faces of a mesh judged by tile (quorvane/face_report.h).
#pragma once

#include <string>

#include "quorvane/error.h"
#include "quorvane/face_report.h"

namespace quorvane {

// Reads the source (twice when a face refers to a coordinate further down) and judges every
// face. Memory: 8 bytes per texture coordinate, 8 per face that refers further down, and counts
// by tile (16 KiB for each column of 512 tiles in use).
Result<FaceReport> reportFaces(const std::string& sourcePath, const FaceReportOptions& options);

}  // namespace quorvane
