/*
 * Runs the asset writing for every mesh path on the command line. runAssets turns each path into a
 * source location. It refuses the whole call with the usage status when one mesh's files would
 * clash with another mesh's files or sources. Unless it is a dry run, it then makes the output
 * folder and hands each location to runOne, which shares one StopSignals with the others. runOne
 * builds the options, plans or writes the asset, and prints its errors, files, parts and notes.
 */
#include "asset_command.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/asset.h"
#include "sentences.h"
#include "stop_signals.h"
#include "terminal.h"

namespace quorvane::cli {

namespace {

// The parts' names: a scheme stands for the template of the same tile names after the mesh's.
TileNames partNamesOf(const std::string& names) {
    // The three scheme words map to fixed templates, and any other string is taken as a template
    // itself. For example, "udim" gives "<name>_<UDIM>" and "<name>_part" stays as given.
    if (names == "udim") return TileNames::forParts("<name>_<UDIM>");
    if (names == "uv") return TileNames::forParts("<name>_<uvtile>");
    if (names == "uvtile") return TileNames::forParts("<name>_<UVTILE>");
    return TileNames::forParts(names);
}

AssetOptions optionsFor(const Command& command) {
    AssetOptions options;
    options.format = *command.asset;
    options.parts = partNamesOf(command.names);
    // Texture names are set only when one is given; otherwise options.textures keeps its default.
    if (!command.texture.empty()) options.textures = TileNames::forParts(command.texture);
    options.form.offset = command.offset;
    options.maxCornersToClip = command.maxCornersToClip;
    options.unit = command.unit;
    options.cutFirst = cutOptionsOf(command);
    return options;
}

std::vector<SourceLocation> locationsOf(const Command& command) {
    std::vector<SourceLocation> locations;
    for (const std::string& path : command.paths) {
        SourceLocation location = locateSource(path);
        // A given output folder replaces every location's prefix, so all meshes write into one
        // folder. That is why filesProblem must look for clashes.
        if (!command.outFolder.empty()) location.outputPrefix = folderPrefix(command.outFolder);
        locations.push_back(std::move(location));
    }
    return locations;
}

// A file as one spelling: through links and ".." as far as it exists, else as given.
std::string fileKey(const std::string& path) {
    std::error_code failed;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, failed);
    // When weakly_canonical fails, the path as given is the key, so two spellings of one file may
    // then not match.
    return failed ? path : canonical.string();
}

// Why the meshes of the call cannot all be written, if they cannot: a file of one (any file its
// format writes, named as it will be) that another writes too, or that is another's source,
// also through a link. A mesh's own source is the library's to refuse, as for one mesh alone.
std::optional<std::string> filesProblem(const Command& command, const std::vector<SourceLocation>& locations) {
    std::map<std::string, std::size_t> sources;  // each source's key -> its mesh
    // When two paths name the same source, emplace keeps the first mesh; a repeated source shows
    // up below as two meshes writing the same files.
    for (std::size_t k = 0; k < locations.size(); ++k) sources.emplace(fileKey(locations[k].sourcePath), k);
    std::map<std::string, std::size_t> writers;  // each file's key -> the mesh that writes it
    for (std::size_t k = 0; k < locations.size(); ++k) {
        for (const std::string& file : assetFiles(locations[k].sourcePath, locations[k].outputPrefix, *command.asset)) {
            const std::string key = fileKey(file);
            // Only another mesh's source is refused here; a file equal to the mesh's own source
            // (second == k) is left to the library.
            if (const auto source = sources.find(key); source != sources.end() && source->second != k) {
                return "the file " + file + " of " + command.paths[k] + " would replace the source " +
                       locations[source->second].sourcePath + "; give the meshes their own folders or names";
            }
            const auto [at, added] = writers.emplace(key, k);
            // The same mesh naming a file twice is no clash; only a file first claimed by a
            // different mesh is. For example, a/x.obj and b/x.obj written into one folder both
            // claim its x file.
            if (!added && at->second != k) {
                return "the meshes " + command.paths[at->second] + " and " + command.paths[k] + " would write the same file " +
                       file + "; give each its own folder";
            }
        }
    }
    return std::nullopt;
}

std::string partLine(const AssetPart& part) {
    std::string line = "part: " + part.name + " (tile " + tileLabel(part.tile) + ", " + std::to_string(part.faces) +
                       (part.faces == 1 ? " face" : " faces");
    if (!part.texture.empty()) line += ", texture " + part.texture;
    return line + ")\n";
}

// What was left out or changed on the way, once per mesh.
void reportNotes(const AssetReport& report, const std::string& source, const Command& command) {
    const std::size_t maxCornersToClip = command.maxCornersToClip;
    if (report.facesEarClipped > 0) {
        std::cerr << "quorvane: " << source << ": " << report.facesEarClipped
                  << " faces that are not convex were triangulated by ear clipping\n";
    }
    if (report.facesFannedUnclipped > 0) {
        std::cerr << "quorvane: " << source << ": " << report.facesFannedUnclipped
                  << " faces that are not convex were fanned, not ear clipped (more than " << maxCornersToClip
                  << " corners, see --clip-corners, or too slow to clip); their triangles may overlap\n";
    }
    if (report.facesNotFinite > 0) {
        std::cerr << "quorvane: " << source << ": " << report.facesNotFinite
                  << " faces with a position or texture coordinate that is infinite or not a number left out\n";
    }
    if (report.facesLeftOut > 0) {
        std::cerr << "quorvane: " << source << ": " << report.facesLeftOut << " faces of fewer than three corners left out\n";
    }
    if (report.linesAndPointsLeftOut > 0) {
        std::cerr << "quorvane: " << source << ": " << report.linesAndPointsLeftOut << " lines and points (l, p) left out\n";
    }
    // cutLeftWhole returns empty text when nothing was left whole worth telling.
    if (const std::string leftWhole = cutLeftWhole(report.cut, command.maxCutTiles); !leftWhole.empty()) {
        std::cerr << "quorvane: " << source << ": " << leftWhole << '\n';
    }
    if (report.unusedLinesLeftOut > 0) {
        std::cerr << "quorvane: " << source << ": " << report.unusedLinesLeftOut
                  << " v, vt and vn lines that no face written uses left out\n";
    }
}

int runOne(const Command& command, const SourceLocation& location, const StopSignals& signals) {
    const AssetOptions options = optionsFor(command);
    const RunOptions run = runOptionsOf(command, signals);
    const Result<AssetReport> result = command.dryRun ? planAsset(location.sourcePath, location.outputPrefix, options, run)
                                                      : writeAsset(location.sourcePath, location.outputPrefix, options, run);
    for (const Error& error : result.errors) {
        // Stopped errors are not printed here; runAssets reports the interruption once.
        if (error.cause != Errc::stopped) std::cerr << "quorvane: " << sentenceFor(error, "file") << '\n';
    }
    // A failure while a signal is caught returns the signal's status rather than a plain failure.
    if (!result.ok()) return signals.caught() != 0 ? signals.exitStatus() : exitFailure;
    const AssetReport& report = result.value;
    // A mesh with no face counts as success: nothing is written, and the note goes to standard
    // error.
    if (report.parts.empty()) {
        std::cerr << "quorvane: " << location.sourcePath << ": no face; nothing written\n";
        return exitSuccess;
    }
    std::string text;
    // The file lines come first, then the parts, all printed in one call; the notes follow on
    // standard error.
    for (const std::string& file : report.files) text += (command.dryRun ? "would write: " : "wrote: ") + file + "\n";
    for (const AssetPart& part : report.parts) text += partLine(part);
    printOut(text);
    reportNotes(report, location.sourcePath, command);
    return exitSuccess;
}

}  // namespace

int runAssets(const Command& command) {
    const std::vector<SourceLocation> locations = locationsOf(command);
    // Checked before any folder is made or any file written, so a clash leaves the disk untouched.
    if (const auto problem = filesProblem(command, locations)) {
        std::cerr << "quorvane: " << *problem << '\n';
        return exitUsage;
    }
    // A dry run makes no folder.
    if (!command.dryRun && !makeOutputFolder(command.outFolder)) return exitFailure;
    const StopSignals signals;
    int status = exitSuccess;
    for (const SourceLocation& location : locations) {
        const int one = runOne(command, location, signals);
        // Checked after each mesh, whether it succeeded or not, so a signal stops the remaining
        // meshes at once.
        if (signals.caught() != 0) {
            std::cerr << "quorvane: interrupted by " << signals.name() << "; the files written are complete\n";
            return signals.exitStatus();
        }
        // A failure does not stop the loop; status keeps the status of the last mesh that failed.
        if (one != exitSuccess) status = one;
    }
    return status;
}

}  // namespace quorvane::cli
