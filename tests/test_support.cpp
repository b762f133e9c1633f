#include "test_support.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <process.h>
#else
#  include <fcntl.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "faces/face_scan.h"
#include "faces/own_face_files.h"
#include "host/host_protocol.h"
#include "uvtiles/obj_lines.h"
#include "uvtiles/uv_numbers.h"

namespace quorvane::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, "quorvane-test-%016llx", static_cast<unsigned long long>(random()));
        const fs::path candidate = fs::temp_directory_path() / name;
        if (fs::create_directory(candidate)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string withCrlf(std::string_view text) {
    std::string converted;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted += '\r';
        converted += text[i];
    }
    return converted;
}

std::string platformText(std::string_view text) {
    return platformLineEnds == LineEnds::Crlf ? withCrlf(text) : std::string(text);
}

void LineRecorder::passOn(const char* bytes, std::size_t size) { text.append(bytes, size); }

void LineRecorder::texCoord(UvPair uv, LineEnd end) {
    char number[maxFixed6Length];
    text += "[";
    text.append(number, formatFixed6(uv.u, number));
    text += " ";
    text.append(number, formatFixed6(uv.v, number));
    text += end == LineEnd::CrLf ? " CRLF]" : end == LineEnd::Cr ? " CR]" : " LF]";
    coordinates.push_back(uv);
}

void PlainRunRecorder::plainCoordinates(const char* printed, std::size_t size, std::uint64_t count,
                                        std::optional<Tile> tile, LineEnd end) {
    const char last = end == LineEnd::Cr ? '\r' : '\n';
    std::uint64_t lines = 0;
    std::string problems;
    for (const char* p = printed; p < printed + size; ++lines) {
        const char* lineEnd = std::find(p, printed + size, last);
        if (lineEnd == printed + size) {
            problems += " no line end";
            break;
        }
        UvPair uv;
        readUvNumbers(p + 2, lineEnd + 1, uv);
        char line[maxUvLineLength];
        if (std::string_view(line, formatUvLine(uv, end, line)) != std::string_view(p, static_cast<std::size_t>(lineEnd + 1 - p))) {
            problems += " not as printed";
        }
        if (gridTileOf(uv) != tile) problems += " another tile";
        texCoord(uv, end);
        p = lineEnd + 1;
    }
    if (lines != count) problems += " " + std::to_string(count) + " lines said";
    if (!problems.empty()) text += "[run differs:" + problems + "]";
}

namespace {

template <class Recorder>
LineRecorder splitInBlocksWith(std::string_view input, std::size_t blockSize, std::size_t maxHeldVtBytes) {
    Recorder recorder;
    ObjLineSplitter splitter(recorder, maxHeldVtBytes);
    for (std::size_t at = 0; at < input.size(); at += blockSize) {
        const std::size_t size = std::min(blockSize, input.size() - at);
        const auto block = std::make_unique<char[]>(size);
        std::copy_n(input.data() + at, size, block.get());
        splitter.feed(block.get(), block.get() + size);
    }
    splitter.finish();
    return recorder;
}

}  // namespace

LineRecorder splitLinesInBlocks(std::string_view input, std::size_t blockSize, std::size_t maxHeldVtBytes,
                                PlainLines plain) {
    if (plain == PlainLines::InRuns) return splitInBlocksWith<PlainRunRecorder>(input, blockSize, maxHeldVtBytes);
    return splitInBlocksWith<LineRecorder>(input, blockSize, maxHeldVtBytes);
}

OwnFaceFilesOfText ownFaceFilesInBlocks(std::string_view text, std::size_t blockSize, const std::string& folder) {
    OwnFaceFilesOfText result;
    FaceScanOptions scanOptions;
    scanOptions.keepElements = true;
    const FaceScanResult scan = scanFaceText(text, blockSize, scanOptions);
    result.elements = scan.elements.elementCells.size();
    if (scan.elements.badElement) {
        result.problem = "bad element on line " + std::to_string(scan.elements.badElement->line);
        return result;
    }
    SplitOptions options(TileNaming::Udim);
    options.content = TileContent::OwnFaces;
    const std::string prefix = (std::filesystem::path(folder) / "").string();
    PassOutputs outputs(text.size(), scan.splitTiles.size(), false);
    for (const Tile& tile : scan.splitTiles) {
        if (const auto error = outputs.add(tile, prefix + options.names.fileName(tile), prefix + "source")) {
            result.problem = "cannot create a tile file: " + error.message();
            return result;
        }
    }
    OwnFaceFiles files(scan, options, outputs, {0, outputs.size()}, prefix + "source");
    ObjLineSplitter splitter(files);
    for (std::size_t at = 0; at < text.size(); at += blockSize) {
        const std::size_t size = std::min(blockSize, text.size() - at);
        const auto block = std::make_unique<char[]>(size);  // its own allocation: reads past it are caught
        std::copy_n(text.data() + at, size, block.get());
        splitter.feed(block.get(), block.get() + size);
    }
    splitter.finish();
    files.endText();
    std::vector<std::string> written;
    if (const auto failure = outputs.finish(written)) {
        result.problem = "the writer failed: " + failure->cause.message();
        return result;
    }
    for (const std::string& path : written) result.files[std::filesystem::path(path).filename().string()] = readFile(path);
    return result;
}

std::string oneCoordinatePerTile(const std::vector<Tile>& tiles) {
    std::string source = "o many\n";
    for (const Tile& tile : tiles) {
        source += "vt " + std::to_string(tile.u) + ".5 " + std::to_string(tile.v) + ".25\n";
    }
    return source + "f 1/1 2/2 3/3\n";
}

std::string expectedTileFile(const std::vector<Tile>& tiles, std::size_t own) {
    std::string file = "o many\n";
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        file += i == own ? "vt " + std::to_string(tiles[i].u) + ".500000 " + std::to_string(tiles[i].v) + ".250000\n"
                         : "vt 0.000000 0.000000\n";
    }
    return platformText(file + "f 1/1 2/2 3/3\n");
}

Split splitFolder(const TempDir& folder, SplitOptions format, const SplitObserver& duringSplit) {
    Split split;
    split.result = splitWithHostMessages(folder.prefix() + sourceFileName, folder.prefix(), format,
                                         [&](const std::string& text) { split.messages += text; }, duringSplit);
    return split;
}

std::vector<SplitFailure::Step> stepsOf(const std::vector<SplitFailure>& failures) {
    std::vector<SplitFailure::Step> steps;
    for (const SplitFailure& failure : failures) steps.push_back(failure.step);
    return steps;
}

std::string failuresText(const std::vector<SplitFailure>& failures) {
    std::string text;
    for (const SplitFailure& failure : failures) text += hostMessage(failure) + ": " + failure.cause.message() + "\n";
    return text;
}

#if defined(_WIN32)

namespace {

// Windows has no fork: the body runs in this process with its standard streams pointed at files.
class RedirectedStreams {
public:
    RedirectedStreams(const std::string& outPath, const std::string& errPath) {
        std::fflush(nullptr);
        savedOut_ = ::_dup(1);
        savedErr_ = ::_dup(2);
        const int out = ::_open(outPath.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644);
        const int err = ::_open(errPath.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644);
        ::_dup2(out, 1);
        ::_dup2(err, 2);
        ::_close(out);
        ::_close(err);
    }
    ~RedirectedStreams() {
        std::fflush(nullptr);
        ::_dup2(savedOut_, 1);
        ::_dup2(savedErr_, 2);
        ::_close(savedOut_);
        ::_close(savedErr_);
    }

private:
    int savedOut_;
    int savedErr_;
};

std::string quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string text = "\"";
    for (char c : argument) {
        if (c == '"') text += '\\';
        text += c;
    }
    return text + "\"";
}

}  // namespace

ChildRun runInChild(const std::function<int()>& body) {
    TempDir captures;
    ChildRun run;
    {
        RedirectedStreams redirected(captures.file("stdout"), captures.file("stderr"));
        run.exitCode = body();
    }
    run.output = readFile(captures.file("stdout"));
    run.errors = readFile(captures.file("stderr"));
    return run;
}

ChildRun runProgram(const std::vector<std::string>& arguments) {
    std::vector<std::string> texts;
    for (const std::string& argument : arguments) texts.push_back(quoted(argument));
    std::vector<const char*> argv;
    for (const std::string& text : texts) argv.push_back(text.c_str());
    argv.push_back(nullptr);
    TempDir captures;
    ChildRun run;
    {
        RedirectedStreams redirected(captures.file("stdout"), captures.file("stderr"));
        run.exitCode = static_cast<int>(::_spawnv(_P_WAIT, arguments[0].c_str(), argv.data()));
    }
    run.output = readFile(captures.file("stdout"));
    run.errors = readFile(captures.file("stderr"));
    return run;
}

#else

namespace {

int waitForExit(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildRun runCapturing(const std::function<void()>& inChild) {
    TempDir captures;
    const std::string outPath = captures.file("stdout");
    const std::string errPath = captures.file("stderr");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::alarm(300);  // a child that hangs fails its test rather than stopping the whole run; kept across exec
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        inChild();
        ::_exit(127);
    }
    ChildRun run;
    run.exitCode = waitForExit(child);
    run.output = readFile(outPath);
    run.errors = readFile(errPath);
    return run;
}

}  // namespace

ChildRun runInChild(const std::function<int()>& body) {
    return runCapturing([&] {
        const int code = body();
        std::fflush(nullptr);
        ::_exit(code);
    });
}

void execProgram(const std::vector<std::string>& arguments) {
    std::vector<std::string> all;
#if defined(QUORVANE_PROGRAM_LAUNCHER)
    // Under user-mode emulation the tested programs need the emulator to run.
    all.push_back(QUORVANE_PROGRAM_LAUNCHER);
#endif
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

ChildRun runProgram(const std::vector<std::string>& arguments) {
    return runCapturing([&] { execProgram(arguments); });
}

#endif

}  // namespace quorvane::test
