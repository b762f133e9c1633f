#include "report_command.h"

#include <iostream>
#include <optional>
#include <string>

#include "face_report.h"
#if defined(QUORVANE_PICTURES)
#  include "layout_picture.h"
#endif
#include "faces/face_scan.h"
#include "platform/standard_streams.h"
#include "tool_common.h"

namespace quorvane::cli {

namespace {

std::optional<std::string> drawPicture(const std::string& sourcePath, const FaceReport& report,
                                       const std::string& picturePath) {
#if defined(QUORVANE_PICTURES)
    return drawLayoutPicture(sourcePath, report, picturePath);
#else
    (void)sourcePath;
    (void)report;
    return "this build of quorvane draws no pictures: it was built without cairo (" + picturePath + ")";
#endif
}

}  // namespace

// tiles and check: the face scan's report, and for tiles perhaps the picture.
int runReport(const Command& command) {
    const SourceLocation location = locateSource(command.paths.front());
    FaceScanOptions options;
    options.listLimit = command.listLimit;
    const FaceScanResult scan = readFaces(location.sourcePath, options, SplitObserver{});
    if (scan.failure) {
        std::cerr << "quorvane: " << sentenceFor(*scan.failure) << '\n';
        return exitFailure;
    }
    const bool check = command.action == Action::Check;
    if (command.json) {
        writeToStandardOutput(reportJson(scan.report, location.sourcePath));
    } else {
        writeToStandardOutput(check ? checkText(scan.report) : reportText(scan.report));
    }
    if (!command.picturePath.empty()) {
        if (const auto problem = drawPicture(location.sourcePath, scan.report, command.picturePath)) {
            std::cerr << "quorvane: " << *problem << '\n';
            return exitFailure;
        }
    }
    return check && !isClean(scan.report) ? exitFindings : exitSuccess;
}

}  // namespace quorvane::cli
