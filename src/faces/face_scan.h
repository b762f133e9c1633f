// The face scan: texture coordinates and the faces that use them, judged by tile (the rules are
// quorvane/face_report.h's); what it finds is face_findings.h's.
#pragma once

#include <cstddef>
#include <functional>

#include "face_findings.h"
#include "obj/source_slices.h"
#include "platform/source.h"
#include "quorvane/face_report.h"
#include "quorvane/split_options.h"

namespace quorvane {

// What a scan keeps beyond the report: what a split by faces needs.
enum class ScanKeeps {
    Report,      // nothing
    LineOwners,  // which tiles' faces use each coordinate, for full copies by faces
    Elements,    // and everything per-tile meshes need
};

// The face report's options with what the scan is asked beside them.
struct FaceScanOptions : FaceReportOptions {
    std::function<bool()> stopRequested;
    ScanKeeps keeps = ScanKeeps::Report;
};

// Judges every face of the source. On one thread (always where options.onFace is set, so that
// faces are told in order) it reads the source once, and a second time only for faces that refer
// to a line further down; on several, twice, in line-aligned slices (one a thread for a small
// source, about 8 MiB each for a large one). Any number of slices gives what one gives. What it
// keeps beyond the report is options.keeps; keeping Elements, it
// fails with Errc::badElement when an element cannot be renumbered, or Errc::tooManyElements.
// Memory: 8 bytes per texture coordinate; LineOwners adds 4 per coordinate (16 more for each
// further tile using it); Elements adds 8 per coordinate, vertex and normal, 4 per element, "o" and "g"
// line, and 20 for each further tile using a line.
Result<FaceScan> scanFaces(const Source& source, const FaceScanOptions& options, std::size_t threads,
                           const std::function<void(const Event&)>& observer);

// The threads the face scan of the source is read on.
std::size_t faceScanThreads(const Source& source, ThreadBudget threads);

}  // namespace quorvane
