#include "split_command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "faces/face_scan.h"
#include "faces/face_split.h"
#include "host/host_protocol.h"
#include "platform/file_system.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"
#include "platform/temporary_file.h"
#include "tool_common.h"
#include "uvtiles/split.h"

namespace quorvane::cli {

namespace {

// The progress text, as short as it can be said.
std::string progressText(const SplitProgress& progress, int percent) {
    char text[96];
    if (progress.stage == SplitProgress::Stage::Scanning) {
        std::snprintf(text, sizeof text, "scanning: %3d%%", percent);
    } else {
        std::snprintf(text, sizeof text, "writing tiles %zu-%zu of %zu: %3d%%", progress.firstTile, progress.lastTile,
                      progress.tileCount, percent);
    }
    return text;
}

// Shows how far a long split has come, on a terminal only: one line, redrawn in place, never
// wider than the terminal (a wider one would wrap and leave a row behind at each redraw), and
// cleared at the end.
class ProgressLine {
public:
    ProgressLine() : columns_(terminalColumns(StandardStream::Error)) {}
    ~ProgressLine() { clear(); }

    void show(const SplitProgress& progress) {
        if (columns_ < 2 || progress.bytesTotal == 0) return;
        const int percent = static_cast<int>(progress.bytesDone * 100 / progress.bytesTotal);
        if (percent == shown_ && progress.firstTile == shownTile_) return;
        shown_ = percent;
        shownTile_ = progress.firstTile;
        // The last column stays free: writing into it makes some terminals wrap at once.
        std::string text = progressText(progress, percent).substr(0, static_cast<std::size_t>(columns_ - 1));
        const std::size_t drawn = text.size();
        if (text.size() < visible_) text.append(visible_ - text.size(), ' ');  // over the longer text before
        std::fprintf(stderr, "\r%s", text.c_str());
        std::fflush(stderr);
        visible_ = drawn;
    }

    void clear() {
        if (visible_ == 0) return;
        std::fprintf(stderr, "\r%s\r", std::string(visible_, ' ').c_str());
        std::fflush(stderr);
        visible_ = 0;
    }

private:
    int columns_;             // 0 when standard error is no terminal
    std::size_t visible_ = 0;  // columns the line now shows
    int shown_ = -1;
    std::size_t shownTile_ = 0;
};

// The library's messages, as the host reads them, on standard output.
class LibraryMessages {
public:
    explicit LibraryMessages(ProgressLine& progressLine) : progressLine_(progressLine) {}

    void print(const std::string& text) {
        progressLine_.clear();
        writeToStandardOutput(text);
        lastEndedLine_ = text.back() == '\n';
    }

    // A failure's message ends without a line feed: a prompt, or the tool's own sentence in a
    // log that takes both streams, would follow on its line.
    void endLine() {
        if (!lastEndedLine_) writeToStandardOutput("\n");
        lastEndedLine_ = true;
    }

private:
    ProgressLine& progressLine_;
    bool lastEndedLine_ = true;
};

bool wasStopped(const SplitResult& result) {
    return std::any_of(result.failures.begin(), result.failures.end(),
                       [](const SplitFailure& failure) { return failure.step == SplitFailure::Step::Stopped; });
}

// What an interrupted split leaves: the tile files that were complete; the others never were.
void reportInterruption(const StopSignals& signals, const SplitResult& result) {
    std::cerr << "quorvane: interrupted by " << signals.name() << "; ";
    if (result.writtenFiles.empty()) {
        std::cerr << "no tile file was written\n";
        return;
    }
    std::cerr << result.writtenFiles.size() << " complete tile file" << (result.writtenFiles.size() == 1 ? "" : "s")
              << " kept, the rest not written:\n";
    for (const std::string& path : result.writtenFiles) std::cerr << "  " << path << '\n';
}

// One mesh of the call: its source, where its tile files go and how they are named.
struct Mesh {
    std::string path;  // as given
    SourceLocation location;
    TileNames names;
};

// Two meshes whose tile files would be the same files: the same folder for them, and names that
// do not tell the meshes apart (no <name>, or sources of the same file name).
std::optional<std::pair<std::string, std::string>> meshesWritingTheSameFiles(const std::vector<Mesh>& meshes,
                                                                            bool namedBySource) {
    std::map<std::string, std::string> writers;  // what decides the files -> the mesh's path
    for (const Mesh& mesh : meshes) {
        std::error_code ignored;
        const std::filesystem::path folder = std::filesystem::weakly_canonical(mesh.location.outputPrefix, ignored);
        std::string key = ignored ? mesh.location.outputPrefix : folder.string();
        if (namedBySource) key += "\n" + std::string(fileNameOf(mesh.location.sourcePath));
        const auto [at, added] = writers.emplace(key, mesh.path);
        if (!added) return std::pair{at->second, mesh.path};
    }
    return std::nullopt;
}

// The meshes of the command, or a usage error's text.
std::optional<std::vector<Mesh>> meshesOf(const Command& command, std::string& error) {
    std::optional<TileNaming> scheme;
    if (command.names == "udim") scheme = TileNaming::Udim;
    if (command.names == "uv") scheme = TileNaming::UvIndex;
    if (command.names == "uvtile") scheme = TileNaming::UvTile;
    if (!scheme && command.names.find('<') == std::string::npos) {
        error = "--names takes udim, uv, uvtile or a template with <UDIM>, <u>, <v>, <U>, <V>, <uvtile>, <UVTILE> "
                "or <name>, not '" + command.names + "'";
        return std::nullopt;
    }
    std::vector<Mesh> meshes;
    for (const std::string& path : command.paths) {
        Mesh mesh{path, locateSource(path), TileNames(scheme.value_or(TileNaming::Udim))};
        if (!command.outFolder.empty()) mesh.location.outputPrefix = folderPrefix(command.outFolder);
        if (!scheme) {
            auto names = TileNames::fromTemplate(command.names, fileNameOf(mesh.location.sourcePath), error);
            if (!names) return std::nullopt;
            mesh.names = std::move(*names);
        }
        meshes.push_back(std::move(mesh));
    }
    if (const auto clash = meshesWritingTheSameFiles(meshes, command.names.find("<name>") != std::string::npos)) {
        error = "the meshes " + clash->first + " and " + clash->second +
                " would write the same tile files; give each its own folder (or, with --out, names with <name>, "
                "such as --names '<name>.<UDIM>.obj', and sources of different names)";
        return std::nullopt;
    }
    return meshes;
}

// Why a mesh gets no tile file.
std::string nothingToSplit(const Command& command) {
    return command.ownFaces ? "no textured faces in tiles 0 to 511" : "no texture coordinates in tiles 0 to 511";
}

// sharedThreads: the most threads the library may choose for the mesh (0: its default); --threads
// sets the number outright.
SplitOptions optionsFor(const Command& command, const Mesh& mesh, const StopSignals& signals, unsigned sharedThreads) {
    SplitOptions options(mesh.names);
    options.writerThreads = command.threads;
    options.maxWriterThreads = sharedThreads;
    options.syncToDisk = command.syncToDisk;
    options.rule = command.byFaces ? TileRule::Faces : TileRule::Coordinates;
    options.content = command.ownFaces ? TileContent::OwnFaces : TileContent::FullCopy;
    options.offsetCoordinates = command.offset;
    options.stopRequested = [&signals] { return signals.caught() != 0; };
    return options;
}

// --dry-run: the tiles each mesh would get, from a scan that writes nothing.
int dryRun(const Command& command, const std::vector<Mesh>& meshes) {
    int status = exitSuccess;
    for (const Mesh& mesh : meshes) {
        std::vector<Tile> tiles;
        std::optional<SplitFailure> failure;
        if (command.byFaces) {
            FaceScanOptions options;
            options.keepOwners = !command.ownFaces;
            options.keepElements = command.ownFaces;
            FaceScanResult scan = readFaces(mesh.location.sourcePath, options, {});
            failure = std::move(scan.failure);
            if (!failure && command.ownFaces) failure = ownFacesFailure(scan, mesh.location.sourcePath);
            tiles = std::move(scan.splitTiles);
        } else {
            ScanResult scan = readUvTiles(mesh.location.sourcePath, {});
            failure = std::move(scan.failure);
            for (const TileCount& occupied : scan.grid.occupiedTiles()) tiles.push_back(occupied.tile);
        }
        if (failure) {
            std::cerr << "quorvane: " << sentenceFor(*failure) << '\n';
            status = exitFailure;
            continue;
        }
        std::string text;
        for (const Tile& tile : tiles) text += "would write: " + mesh.location.outputPrefix + mesh.names.fileName(tile) + "\n";
        if (tiles.empty()) text = "would write nothing for " + mesh.location.sourcePath + ": " + nothingToSplit(command) + "\n";
        writeToStandardOutput(text);
    }
    return status;
}

// One mesh, alone: the library's messages as they come, and the progress on a terminal.
int splitOne(const Command& command, const Mesh& mesh) {
    const StopSignals signals;
    const SplitOptions options = optionsFor(command, mesh, signals, 0);
    ProgressLine progressLine;
    LibraryMessages messages(progressLine);
    const SplitResult result = splitWithHostMessages(
        mesh.location.sourcePath, mesh.location.outputPrefix, options, [&](const std::string& text) { messages.print(text); },
        [&](const SplitEvent& event) {
            if (const auto* progress = std::get_if<SplitProgress>(&event)) progressLine.show(*progress);
        });
    progressLine.clear();
    messages.endLine();
    if (wasStopped(result)) {
        reportInterruption(signals, result);
        return signals.exitStatus();
    }
    for (const SplitFailure& failure : result.failures) std::cerr << "quorvane: " << sentenceFor(failure) << '\n';
    if (!result.failures.empty()) return exitFailure;
    if (result.tiles.empty()) std::cerr << "quorvane: " << nothingToSplit(command) << "; nothing written\n";
    return exitSuccess;
}

std::uint64_t bytesOf(const std::vector<std::string>& files) {
    std::uint64_t bytes = 0;
    std::error_code ignored;
    for (const std::string& file : files) {
        const auto size = std::filesystem::file_size(file, ignored);
        if (!ignored) bytes += size;
    }
    return bytes;
}

// Several meshes, split by a few workers, one mesh each at a time. A mesh's messages are
// gathered and printed together when it is done; a summary ends the run.
int splitMany(const Command& command, const std::vector<Mesh>& meshes) {
    const StopSignals signals;
    const auto start = std::chrono::steady_clock::now();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto workers = static_cast<std::size_t>(std::min<std::size_t>(command.jobs == 0 ? cores : command.jobs, meshes.size()));
    // Meshes split at once share the cores, unless --threads says otherwise.
    const unsigned sharedThreads = std::clamp(cores / static_cast<unsigned>(workers), 1u, 8u);
    std::atomic<std::size_t> next{0};
    std::mutex printing;
    std::vector<std::string> failed;
    std::size_t tileFiles = 0;
    std::uint64_t bytes = 0;
    bool stopped = false;
    const auto work = [&] {
        for (std::size_t i = next++; i < meshes.size(); i = next++) {
            const Mesh& mesh = meshes[i];
            std::string messages;
            const SplitResult result =
                splitWithHostMessages(mesh.location.sourcePath, mesh.location.outputPrefix,
                                      optionsFor(command, mesh, signals, sharedThreads),
                                      [&](const std::string& text) { messages += text; }, {});
            if (!messages.empty() && messages.back() != '\n') messages += '\n';
            std::string errors;
            for (const SplitFailure& failure : result.failures) errors += "quorvane: " + sentenceFor(failure) + "\n";
            const std::uint64_t written = bytesOf(result.writtenFiles);
            const std::lock_guard lock(printing);
            writeToStandardOutput(messages);
            std::cerr << errors << std::flush;
            tileFiles += result.writtenFiles.size();
            bytes += written;
            stopped = stopped || wasStopped(result);
            if (!result.failures.empty() && !wasStopped(result)) failed.push_back(mesh.path);
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char summary[160];
    std::snprintf(summary, sizeof summary, "quorvane: %zu meshes, %zu tile files, %llu bytes, %.2f s", meshes.size(),
                  tileFiles, static_cast<unsigned long long>(bytes), seconds);
    std::cerr << summary;
    if (!failed.empty()) {
        std::cerr << "; " << failed.size() << " failed:";
        for (const std::string& path : failed) std::cerr << " " << path;
    }
    std::cerr << '\n';
    if (stopped) {
        std::cerr << "quorvane: interrupted by " << signals.name() << "; the tile files written are complete\n";
        return signals.exitStatus();
    }
    return failed.empty() ? exitSuccess : exitFailure;
}

}  // namespace

int runSplit(const Command& command) {
    std::string error;
    const auto meshes = meshesOf(command, error);
    if (!meshes) {
        std::cerr << "quorvane: " << error << '\n';
        return exitUsage;
    }
    if (command.dryRun) return dryRun(command, *meshes);
    if (!command.outFolder.empty()) {
        std::error_code made;
        std::filesystem::create_directories(command.outFolder, made);
        if (made) {
            std::cerr << "quorvane: cannot make the output folder " << command.outFolder << ": " << made.message() << '\n';
            return exitFailure;
        }
    }
    return meshes->size() == 1 ? splitOne(command, meshes->front()) : splitMany(command, *meshes);
}

}  // namespace quorvane::cli
