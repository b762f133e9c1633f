// quorvane: the library's UV tile split and name cleaning from the command line.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "face_report.h"
#if defined(QUORVANE_PICTURES)
#  include "layout_picture.h"
#endif
#include "faces/face_scan.h"
#include "host/host_protocol.h"
#include "names/layer_name.h"
#include "platform/file_system.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"
#include "quorvane.h"
#include "uvtiles/split.h"

namespace {

using namespace quorvane;

constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;
constexpr int exitFindings = 3;  // check: faces span tiles, or something is bad or outside

std::optional<std::string> drawPicture(const std::string& sourcePath, const FaceReport& report,
                                       const std::string& picturePath) {
#if defined(QUORVANE_PICTURES)
    return cli::drawLayoutPicture(sourcePath, report, picturePath);
#else
    (void)sourcePath;
    (void)report;
    return "this build of quorvane draws no pictures: it was built without cairo (" + picturePath + ")";
#endif
}

struct SourceLocation {
    std::string sourcePath;
    std::string outputPrefix;
};

// A folder stands for the output.obj inside it; anything else is the OBJ file itself, and the
// tile files go beside it.
SourceLocation locateSource(const std::string& path) {
    if (isFolder(path)) {
        std::string prefix = path;
        if (prefix.back() != '/' && prefix.back() != std::filesystem::path::preferred_separator) {
            prefix += '/';
        }
        return {prefix + sourceFileName, prefix};
    }
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return {path, folder};
}

// A failure as a sentence for the person at the terminal.
std::string sentenceFor(const SplitFailure& failure) {
    const char* what = "";
    switch (failure.step) {
    case SplitFailure::Step::OpenSource: what = "cannot open the source "; break;
    case SplitFailure::Step::ReadSource: what = "cannot read the source "; break;
    case SplitFailure::Step::CreateTile: what = "cannot create the tile file "; break;
    case SplitFailure::Step::WriteTile: what = "cannot write the tile file "; break;
    case SplitFailure::Step::Stopped: what = "stopped while reading "; break;
    }
    return what + failure.path + ": " + failure.cause.message();
}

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

int runSplit(const cli::Command& command) {
    const SourceLocation location = locateSource(command.argument);
    const StopSignals signals;
    SplitOptions options(command.naming);
    options.syncToDisk = command.syncToDisk;
    options.rule = command.byFaces ? TileRule::Faces : TileRule::Coordinates;
    options.stopRequested = [&signals] { return signals.caught() != 0; };
    ProgressLine progressLine;
    LibraryMessages messages(progressLine);
    const SplitResult result = splitWithHostMessages(
        location.sourcePath, location.outputPrefix, options, [&](const std::string& text) { messages.print(text); },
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
    if (result.tiles.empty()) std::cerr << "quorvane: no texture coordinates in tiles 0 to 511; nothing written\n";
    return exitSuccess;
}

// tiles and check: the face scan's report, and for tiles perhaps the picture.
int runReport(const cli::Command& command) {
    const SourceLocation location = locateSource(command.argument);
    FaceScanOptions options;
    options.listLimit = command.listLimit;
    const FaceScanResult scan = readFaces(location.sourcePath, options, SplitObserver{});
    if (scan.failure) {
        std::cerr << "quorvane: " << sentenceFor(*scan.failure) << '\n';
        return exitFailure;
    }
    const bool check = command.action == cli::Action::Check;
    if (command.json) {
        writeToStandardOutput(cli::reportJson(scan.report, location.sourcePath));
    } else {
        writeToStandardOutput(check ? cli::checkText(scan.report) : cli::reportText(scan.report));
    }
    if (!command.picturePath.empty()) {
        if (const auto problem = drawPicture(location.sourcePath, scan.report, command.picturePath)) {
            std::cerr << "quorvane: " << *problem << '\n';
            return exitFailure;
        }
    }
    return check && !cli::isClean(scan.report) ? exitFindings : exitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const cli::Command command = cli::parseCommandLine(arguments);
    try {
        switch (command.action) {
        case cli::Action::Split:
            return runSplit(command);
        case cli::Action::Tiles:
        case cli::Action::Check:
            return runReport(command);
        case cli::Action::CleanName:
            std::cout << cleanedLayerName(command.argument) << '\n';
            return exitSuccess;
        case cli::Action::Version:
            std::printf("quorvane %.1f\n", static_cast<double>(Version()));
            return exitSuccess;
        case cli::Action::Help:
            std::cout << cli::helpText(command.helpTopic);
            return exitSuccess;
        case cli::Action::UsageError:
            std::cerr << "quorvane: " << command.error << "\n\n" << cli::helpText("");
            return exitUsage;
        }
    } catch (const std::exception& error) {
        std::cerr << "quorvane: " << error.what() << '\n';
        return exitFailure;
    } catch (...) {
        std::cerr << "quorvane: unexpected failure\n";
        return exitFailure;
    }
    return exitFailure;
}
