/*
 * Cuts the first path's mesh along the tile lines. It takes the given output file or
 * defaultCutPath's name, runs quorvane::cut with the cut and run options, and prints a summary to
 * standard output as text or JSON. A caught stop signal is checked before the result, so a stopped
 * run only says the output was not written. A failed cut prints just its first error.
 */
#include "cut_command.h"

#include <cstdio>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "quorvane/cut.h"
#include "sentences.h"
#include "stop_signals.h"

namespace quorvane::cli {

namespace {

std::string cutText(const CutReport& report, const std::string& outPath, std::uint64_t maxTiles) {
    const auto n = [](std::uint64_t value) { return std::to_string(value); };
    // This clause appears only when some faces were over the limit, inside the left-whole
    // parentheses. For example, 3 faces and a limit of 64 give ", 3 of them over more than 64
    // tiles (--max-cut-tiles)".
    const std::string overLimit = report.facesOverLimit == 0 ? std::string()
                                                             : ", " + n(report.facesOverLimit) + " of them over more than " + n(maxTiles) +
                                                                   " tiles (--max-cut-tiles)";
    // Likewise empty unless some places were not shared, and then appended after the lines count.
    const std::string notShared =
        report.placesNotShared == 0
            ? std::string()
            : "; at " + n(report.placesNotShared) + " places edges of other v lines between the same positions had more than " +
                  n(maxTiles) + " points together (--max-cut-tiles) and kept their own: the mesh may crack there";
    return "cut: " + n(report.facesCut) + " faces into " + n(report.pieces) + " pieces; " + n(report.facesWidened) +
           " faces gained corners on divided edges; " + n(report.facesLeftWhole) +
           " faces span tiles but were left whole (not convex, degenerate, or naming a missing line" + overLimit + "); " +
           n(report.linesCut) + " lines cut" + notShared + "\nadded: " + n(report.verticesAdded) + " v, " +
           n(report.coordinatesAdded) + " vt, " + n(report.normalsAdded) + " vn\nwriting: " + outPath + "\n";
}

std::string cutJson(const CutReport& report, const std::string& sourcePath, const std::string& outPath) {
    // ordered_json keeps keys in insertion order, so the output lists them as written here.
    nlohmann::ordered_json json;
    json["source"] = sourcePath;
    json["output"] = outPath;
    json["facesCut"] = report.facesCut;
    json["pieces"] = report.pieces;
    json["facesWidened"] = report.facesWidened;
    json["facesLeftWhole"] = report.facesLeftWhole;
    json["facesOverLimit"] = report.facesOverLimit;
    json["linesCut"] = report.linesCut;
    json["placesNotShared"] = report.placesNotShared;
    json["verticesAdded"] = report.verticesAdded;
    json["coordinatesAdded"] = report.coordinatesAdded;
    json["normalsAdded"] = report.normalsAdded;
    // Indented by two spaces, not escaped to ASCII; invalid UTF-8, as in a path, is replaced
    // instead of throwing.
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

int runCut(const Command& command) {
    // Only the first path is cut; any further paths are ignored.
    const SourceLocation location = locateSource(command.paths.front());
    const std::string outPath = command.outFile.empty() ? defaultCutPath(location.sourcePath) : command.outFile;
    const StopSignals stop;
    const Result<CutReport> cut = quorvane::cut(location.sourcePath, outPath, *cutOptionsOf(command), runOptionsOf(command, stop));
    if (stop.caught() != 0) {
        std::cerr << "quorvane: stopped by " << stop.name() << "; " << outPath << " was not written\n";
        return stop.exitStatus();
    }
    if (!cut.ok()) {
        std::cerr << "quorvane: " << sentenceFor(cut.errors.front(), "cut mesh") << '\n';
        return exitFailure;
    }
    const std::string text = command.json ? cutJson(cut.value, location.sourcePath, outPath) : cutText(cut.value, outPath, command.maxCutTiles);
    // The text is written raw and flushed before the status is returned.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return exitSuccess;
}

}  // namespace quorvane::cli
