/*
 * Runs tiles and check. It finds the source, refuses a bad picture path before anything is read,
 * scans the source once for the face report, and prints that report as text, JSON or SARIF. It
 * then draws the picture if one was asked for. In a build without pictures, the two helpers stand
 * in: the refusal always passes, and the drawing fails with a sentence. That failure comes only
 * after the report has been printed.
 */
#include "report_command.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "quorvane/faces.h"
#include "report_text.h"
#if defined(QUORVANE_PICTURES)
#  include "layout_picture.h"
#endif
#include "sentences.h"
#include "terminal.h"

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

// A picture path that must not be written, refused before the source is read.
std::optional<std::string> refusedPicture(const std::string& sourcePath, const std::string& picturePath) {
#if defined(QUORVANE_PICTURES)
    return pictureRefusal(sourcePath, picturePath);
#else
    (void)sourcePath;
    (void)picturePath;
    // Returning nothing here defers the complaint until after the report, where drawPicture fails.
    return std::nullopt;  // drawPicture says that there are no pictures
#endif
}

}  // namespace

// tiles and check: the face report, and for tiles perhaps the picture.
int runReport(const Command& command) {
    // Only the first path is used, so the parser must give at least one; a folder here becomes the
    // host's exported mesh inside it.
    const SourceLocation location = locateSource(command.paths.front());
    if (!command.picturePath.empty()) {
        if (const auto refusal = refusedPicture(location.sourcePath, command.picturePath)) {
            std::cerr << "quorvane: " << *refusal << '\n';
            return exitFailure;
        }
    }
    FaceReportOptions options;
    options.listLimit = command.listLimit;
    RunOptions run;
    run.threads = Threads::exactly(command.threads);
    const Result<FaceReport> report = reportFaces(location.sourcePath, options, run);
    if (!report.ok()) {
        // Only the first of the scan's errors is told.
        std::cerr << "quorvane: " << sentenceFor(report.errors.front()) << '\n';
        return exitFailure;
    }
    const bool check = command.action == Action::Check;
    if (command.sarif) {
        writeSarif(report.value, location.sourcePath, printOut);
    } else if (command.json) {
        printOut(reportJson(report.value, location.sourcePath));
    } else {
        printOut(check ? checkText(report.value) : reportText(report.value));
    }
    if (!command.picturePath.empty()) {
        // The picture scans the source a second time; the report from the first scan fixes which
        // tiles it spans.
        if (const auto problem = drawPicture(location.sourcePath, report.value, command.picturePath)) {
            std::cerr << "quorvane: " << *problem << '\n';
            return exitFailure;
        }
    }
    // check exits with exitFindings when the report is not clean, even though printing and drawing
    // worked; tiles exits with exitSuccess whatever the report holds.
    return check && !isClean(report.value) ? exitFindings : exitSuccess;
}

}  // namespace quorvane::cli
