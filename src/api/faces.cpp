// The face report as the public API gives it.
#include "quorvane/faces.h"

#include "plan/face_scan.h"
#include "platform/source.h"

namespace quorvane {

Result<FaceReport> reportFaces(const std::string& sourcePath, const FaceReportOptions& options) {
    const Result<Source> source = Source::open(sourcePath);
    if (!source.ok()) return {FaceReport{}, source.errors};
    Result<FaceScan> scan = scanFaces(source.value, options, Mode::Coordinates, {});
    return {std::move(scan.value.report), std::move(scan.errors)};
}

}  // namespace quorvane
