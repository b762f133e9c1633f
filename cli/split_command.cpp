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

#include "asset_command.h"
#include "quorvane/split.h"
#include "sentences.h"
#include "stop_signals.h"
#include "terminal.h"

namespace quorvane::cli {

namespace {

// The line standard output gets for an event, which pipelines read; none for progress.
std::string eventLine(const Event& event) {
    switch (event.kind) {
    case Event::Kind::SourceOpened: return "Opening file:" + event.path + "\n";
    case Event::Kind::TileFileStarted: return "writing: " + event.path + "\n";
    case Event::Kind::CoordinatesOutside:
        return "texture coordinates outside tiles 0 to 511, in no tile file: " + std::to_string(event.count) + "\n";
    case Event::Kind::Scanning:
    case Event::Kind::Writing: break;
    }
    return {};
}

bool isProgress(const Event& event) { return event.kind == Event::Kind::Scanning || event.kind == Event::Kind::Writing; }

// The progress text, as short as it can be said.
std::string progressText(const Event& progress, int percent) {
    char text[96];
    if (progress.kind == Event::Kind::Scanning) {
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
    ProgressLine() : columns_(standardErrorColumns()) {}
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(const Event& progress) {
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
    int columns_;              // 0 when standard error is no terminal
    std::size_t visible_ = 0;  // columns the line now shows
    int shown_ = -1;
    std::size_t shownTile_ = 0;
};

bool wasStopped(const std::vector<Error>& errors) {
    return std::any_of(errors.begin(), errors.end(), [](const Error& error) { return error.cause == Errc::stopped; });
}

std::string sentencesFor(const std::vector<Error>& errors) {
    std::string text;
    for (const Error& error : errors) {
        if (error.cause != Errc::stopped) text += "quorvane: " + sentenceFor(error) + "\n";
    }
    return text;
}

// The tile files a split completed, in order.
std::vector<std::string> writtenFiles(const Plan& plan) {
    std::vector<std::string> written;
    for (const TileFile& file : plan.files) {
        if (file.written) written.push_back(file.path);
    }
    return written;
}

// What an interrupted split leaves: the tile files that were complete; the others never were.
void reportInterruption(const StopSignals& signals, const std::vector<std::string>& written) {
    std::cerr << "quorvane: interrupted by " << signals.name() << "; ";
    if (written.empty()) {
        std::cerr << "no tile file was written\n";
        return;
    }
    std::cerr << written.size() << " complete tile file" << (written.size() == 1 ? "" : "s")
              << " kept, the rest not written:\n";
    for (const std::string& path : written) std::cerr << "  " << path << '\n';
}

// A folder as one spelling: through links and ".." where it exists, else as given.
std::string folderKey(const std::string& folder) {
    std::error_code ignored;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder.empty() ? "." : folder, ignored);
    return ignored ? folder : canonical.string();
}

// A file through every link, its own included, where it exists; else empty.
std::filesystem::path linkedFile(const std::string& path) {
    std::error_code failed;
    std::filesystem::path file = std::filesystem::canonical(path, failed);
    return failed ? std::filesystem::path() : file;
}

// One mesh of the call: its source and where its tile files go.
struct Mesh {
    Mesh(std::string given, SourceLocation at)
        : path(std::move(given)), location(std::move(at)), outputFolder(folderKey(location.outputPrefix)),
          sourceFolder(folderKey(std::filesystem::path(location.sourcePath).parent_path().string())),
          linkedSource(linkedFile(location.sourcePath)) {}

    std::string path;  // as given
    SourceLocation location;
    std::string outputFolder;  // the tile files' folder, as folderKey spells it
    std::string sourceFolder;
    std::filesystem::path linkedSource;  // the file the source's name stands for, through a link
    std::string sourceFileName() const { return std::filesystem::path(location.sourcePath).filename().string(); }
    // The file name the names give this mesh's tile, in its output folder (the prefix's end may
    // begin every name).
    std::string tileFileName(const TileNames& names, Tile tile) const {
        return std::filesystem::path(location.outputPrefix + names.fileName(tile, sourceFileName())).filename().string();
    }
    // Whether a file name in this mesh's output folder may be one of its tile files.
    bool mayWrite(const TileNames& names, const std::string& fileName) const {
        const std::string prefixEnd = std::filesystem::path(location.outputPrefix + "x").filename().string();
        const std::string start = prefixEnd.substr(0, prefixEnd.size() - 1);  // what the prefix puts before each name
        if (fileName.compare(0, start.size(), start) != 0) return false;
        return names.tileOfName(std::string_view(fileName).substr(start.size()), sourceFileName()).has_value();
    }
};

// Why the names cannot serve a mesh, if they cannot: a usage error.
std::optional<std::string> namesProblem(const Command& command, const TileNames& names, const Mesh& mesh) {
    const std::string source = mesh.sourceFileName();
    if (const auto tile = names.tileWithoutAFileName(source)) {
        return "the name template '" + command.names + "' gives the file name '" + names.fileName(*tile, source) +
               "' for tile " + tileLabel(*tile) + ", which is not a file name in the output folder";
    }
    if (const auto tiles = names.tilesSharingAName(source)) {
        const auto [later, earlier] = *tiles;
        return "the name template '" + command.names + "' gives two tiles the same name, '" + names.fileName(later, source) +
               "' (tiles " + tileLabel(earlier) + " and " + tileLabel(later) + ")";
    }
    return std::nullopt;
}

// Two meshes whose tile files would be the same files: the same folder for them, and names that
// do not tell the meshes apart (no <name>, or sources of the same stem). Names that differ for
// tile 1001 may still meet for other tiles; the split of each mesh checks its own plan for that.
std::optional<std::pair<std::string, std::string>> meshesWritingTheSameFiles(const std::vector<Mesh>& meshes,
                                                                            const TileNames& names) {
    std::map<std::string, std::string> writers;  // the folder and tile 1001's file name -> the mesh's path
    for (const Mesh& mesh : meshes) {
        const std::string key = mesh.outputFolder + "\n" + mesh.tileFileName(names, {0, 0});
        const auto [at, added] = writers.emplace(key, mesh.path);
        if (!added) return std::pair{at->second, mesh.path};
    }
    return std::nullopt;
}

// A source of the call that a tile file of another mesh may replace, by its own name or the
// name its link stands for: the mesh, and the source.
std::optional<std::pair<const Mesh*, const Mesh*>> sourceUnderATileName(const std::vector<Mesh>& meshes,
                                                                        const TileNames& names) {
    for (const Mesh& writer : meshes) {
        for (const Mesh& other : meshes) {
            if (&other == &writer) continue;
            if (other.sourceFolder == writer.outputFolder && writer.mayWrite(names, other.sourceFileName())) {
                return std::pair{&writer, &other};
            }
            const std::filesystem::path& linked = other.linkedSource;
            if (!linked.empty() && linked.parent_path().string() == writer.outputFolder &&
                writer.mayWrite(names, linked.filename().string())) {
                return std::pair{&writer, &other};
            }
        }
    }
    return std::nullopt;
}

// The names the command asks for, or a usage error's text.
std::optional<TileNames> namesOf(const Command& command, std::string& error) {
    if (command.names == "udim") return TileNames(TileNaming::Udim);
    if (command.names == "uv") return TileNames(TileNaming::UvIndex);
    if (command.names == "uvtile") return TileNames(TileNaming::UvTile);
    if (command.names.find('<') != std::string::npos) return TileNames::fromTemplate(command.names);
    error = "--names takes udim, uv, uvtile or a template with <UDIM>, <u>, <v>, <U>, <V>, <uvtile>, <UVTILE> "
            "or <name>, not '" + command.names + "'";
    return std::nullopt;
}

// The meshes of the command, or a usage error's text.
std::optional<std::vector<Mesh>> meshesOf(const Command& command, const TileNames& names, std::string& error) {
    std::vector<Mesh> meshes;
    for (const std::string& path : command.paths) {
        SourceLocation location = locateSource(path);
        if (!command.outFolder.empty()) location.outputPrefix = folderPrefix(command.outFolder);
        Mesh mesh(path, std::move(location));
        if (auto problem = namesProblem(command, names, mesh)) {
            error = std::move(*problem);
            return std::nullopt;
        }
        meshes.push_back(std::move(mesh));
    }
    if (const auto clash = meshesWritingTheSameFiles(meshes, names)) {
        error = "the meshes " + clash->first + " and " + clash->second +
                " would write the same tile files; give each its own folder (or, with --out, names with <name>, "
                "such as --names '<name>.<UDIM>.obj', and sources of different names)";
        return std::nullopt;
    }
    if (const auto replaced = sourceUnderATileName(meshes, names)) {
        error = "a tile file of " + replaced->first->path + " may be named as the source " +
                replaced->second->location.sourcePath + " and would replace it; give the meshes their own folders or names";
        return std::nullopt;
    }
    return meshes;
}

// Why a mesh gets no tile file.
std::string nothingToSplit(const Command& command) {
    return command.mode == Mode::Meshes ? "no face, line or point" : "no texture coordinates in tiles 0 to 511";
}

SplitOptions optionsFor(const Command& command, const TileNames& names) {
    SplitOptions options;
    options.names = names;
    options.mode = command.mode;
    options.form.offset = command.offset;
    options.cutFirst = cutOptionsOf(command);
    return options;
}

// The faces --cut left whole, which span tiles in the tile files still, once per mesh.
std::string cutNote(const Command& command, const SourceLocation& location, const Plan& plan) {
    const std::string leftWhole = cutLeftWhole(plan.cut, command.maxCutTiles);
    return leftWhole.empty() ? std::string() : "quorvane: " + location.sourcePath + ": " + leftWhole + "\n";
}

// A mesh's plan, checked before it is written: no tile file may be one that another mesh of the
// call may write (names that differ for tile 1001 can still meet: "<name><u>" gives "a1" "2"
// and "a" "12" one name).
Result<void> checkNoOtherMeshMayWrite(const Plan& plan, const Mesh& mesh, const std::vector<Mesh>& meshes,
                                      const TileNames& names) {
    for (const TileFile& file : plan.files) {
        const std::string fileName = std::filesystem::path(file.path).filename().string();
        for (const Mesh& other : meshes) {
            if (&other == &mesh || other.outputFolder != mesh.outputFolder) continue;
            if (other.mayWrite(names, fileName)) return failure(Error{Error::Step::CreateOutput, file.path, Errc::nameTaken});
        }
    }
    return {};
}

// --dry-run: the files each mesh would get, from a scan that writes nothing.
int dryRun(const Command& command, const TileNames& names, const std::vector<Mesh>& meshes) {
    const StopSignals signals;
    int status = exitSuccess;
    for (const Mesh& mesh : meshes) {
        Result<Plan> planned = plan(mesh.location.sourcePath, mesh.location.outputPrefix, optionsFor(command, names),
                                    runOptionsOf(command, signals));
        if (planned.ok()) planned.errors = checkNoOtherMeshMayWrite(planned.value, mesh, meshes, names).errors;
        if (!planned.ok()) {
            std::cerr << sentencesFor(planned.errors);
            status = exitFailure;
            continue;
        }
        std::string text;
        for (const TileFile& file : planned.value.files) text += "would write: " + file.path + "\n";
        if (planned.value.files.empty()) {
            text = "would write nothing for " + mesh.location.sourcePath + ": " + nothingToSplit(command) + "\n";
        }
        printOut(text);
        std::cerr << cutNote(command, mesh.location, planned.value);
    }
    return status;
}

// How many meshes are split at once, and how many tile files each holds open: within the
// process's limit of open files (raised to the most it may be), so that a call waits for
// descriptors rather than fail for want of them: fewer meshes at once, and where even one does
// not fit, fewer files a pass.
struct DescriptorBudget {
    std::size_t workers;
    std::size_t filesAtOnce;  // 0: the library's default
};

DescriptorBudget descriptorBudget(std::size_t wantedWorkers) {
    const std::size_t limit = raiseOpenFileLimit();
    if (limit == 0) return {wantedWorkers, 0};
    constexpr std::size_t kept = 8;  // the standard streams and the tool's own
    const std::size_t least = descriptorsBesideTileFiles + 1;
    const std::size_t usable = limit > kept + least ? limit - kept : least;
    const std::size_t perMesh = defaultFilesAtOnce + descriptorsBesideTileFiles;
    const std::size_t workers = std::clamp<std::size_t>(usable / perMesh, 1, wantedWorkers);
    const std::size_t files = std::min(usable / workers - descriptorsBesideTileFiles, defaultFilesAtOnce);
    return {workers, files};
}

// One mesh, alone: its lines as they come, and the progress on a terminal.
int splitOne(const Command& command, const TileNames& names, const Mesh& mesh) {
    const StopSignals signals;
    ProgressLine progressLine;
    SplitOptions options = optionsFor(command, names);
    options.filesAtOnce = descriptorBudget(1).filesAtOnce;
    options.observer = [&](const Event& event) {
        if (isProgress(event)) {
            progressLine.show(event);
            return;
        }
        progressLine.clear();
        printOut(eventLine(event));
    };
    const Result<Plan> result =
        split(mesh.location.sourcePath, mesh.location.outputPrefix, options, runOptionsOf(command, signals));
    progressLine.clear();
    if (wasStopped(result.errors)) {
        reportInterruption(signals, writtenFiles(result.value));
        return signals.exitStatus();
    }
    std::cerr << sentencesFor(result.errors);
    if (!result.ok()) return exitFailure;
    std::cerr << cutNote(command, mesh.location, result.value);
    if (result.value.files.empty()) std::cerr << "quorvane: " << nothingToSplit(command) << "; nothing written\n";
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

// Several meshes, split by a few workers, one mesh each at a time. A mesh's lines are gathered
// and printed together when it is done; a summary ends the run.
int splitMany(const Command& command, const TileNames& names, const std::vector<Mesh>& meshes) {
    const StopSignals signals;
    const auto start = std::chrono::steady_clock::now();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const DescriptorBudget budget = descriptorBudget(std::min<std::size_t>(command.jobs == 0 ? cores : command.jobs, meshes.size()));
    const std::size_t workers = budget.workers;
    // Meshes split at once share the cores, unless --threads says otherwise.
    RunOptions run = runOptionsOf(command, signals);
    if (command.threads == 0) run.threads = Threads::atMost(std::clamp(cores / static_cast<unsigned>(workers), 1u, 8u));
    std::atomic<std::size_t> next{0};
    std::mutex printing;
    std::vector<std::string> failed;
    std::size_t tileFiles = 0;
    std::uint64_t bytes = 0;
    bool stopped = false;
    const auto work = [&] {
        for (std::size_t i = next++; i < meshes.size(); i = next++) {
            const Mesh& mesh = meshes[i];
            std::string lines;
            SplitOptions options = optionsFor(command, names);
            options.filesAtOnce = budget.filesAtOnce;
            options.observer = [&](const Event& event) { lines += eventLine(event); };
            options.beforeWriting = [&](const Plan& plan) { return checkNoOtherMeshMayWrite(plan, mesh, meshes, names); };
            const Result<Plan> result = split(mesh.location.sourcePath, mesh.location.outputPrefix, options, run);
            const std::vector<std::string> written = writtenFiles(result.value);
            const std::uint64_t writtenBytes = bytesOf(written);
            const std::lock_guard lock(printing);
            printOut(lines);
            std::cerr << sentencesFor(result.errors) << (result.ok() ? cutNote(command, mesh.location, result.value) : "") << std::flush;
            tileFiles += written.size();
            bytes += writtenBytes;
            stopped = stopped || wasStopped(result.errors);
            if (!result.ok() && !wasStopped(result.errors)) failed.push_back(mesh.path);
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
    if (command.asset) return runAssets(command);
    std::string error;
    const std::optional<TileNames> names = namesOf(command, error);
    const auto meshes = names ? meshesOf(command, *names, error) : std::nullopt;
    if (!meshes) {
        std::cerr << "quorvane: " << error << '\n';
        return exitUsage;
    }
    if (command.dryRun) return dryRun(command, *names, *meshes);
    if (!makeOutputFolder(command.outFolder)) return exitFailure;
    return meshes->size() == 1 ? splitOne(command, *names, meshes->front()) : splitMany(command, *names, *meshes);
}

}  // namespace quorvane::cli
