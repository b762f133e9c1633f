/*
 * Test helpers for temporary folders, file snapshots, POSIX special files, line-ending conversion,
 * driving the OBJ reader, face scan and tile splitter on in-memory text, and running code or
 * programs with captured output. TempDir supplies the paths the other helpers use: its file() and
 * prefix() name the capture files and split targets, and its destructor deletes everything written
 * under it. Splitting helpers turn events and errors into host message text so tests can compare
 * plain strings. runInChild and runProgram fork and redirect on POSIX; on Windows the body runs in
 * this process and programs are spawned with the standard streams swapped for files.
 */
#include "test_support.h"

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#  include <process.h>
#else
#  include <fcntl.h>
#  include <sys/socket.h>
#  include <sys/stat.h>
#  include <sys/sysmacros.h>
#  include <sys/un.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "host/host_messages.h"
#include "model/simple_split.h"
#include "obj/uv_numbers.h"
#include "obj/obj_reader.h"
#include "split/split_plan.h"
#include "platform/source.h"
#include "split/passes.h"

namespace quorvane::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // The device is shared by every TempDir; each construction seeds its own generator from one
    // draw of it.
    static std::random_device seed;
    std::mt19937_64 random(seed());
    // create_directory returns false when the name already exists, so a collision just moves on to
    // the next random name; after 100 misses the constructor throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[40];
        // The name is 14 prefix characters plus 16 zero-padded hex digits plus the terminator,
        // well inside 40 bytes.
        std::snprintf(name, sizeof name, "quorvane-test-%016llx", static_cast<unsigned long long>(random()));
        const fs::path candidate = fs::temp_directory_path() / name;
        if (fs::create_directory(candidate)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

// Errors are swallowed so the destructor never throws, even if a test left files open or
// unremovable.
TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// Binary mode keeps every byte, so CRLF endings reach the caller unchanged; only a failure to open
// throws.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so this catches both a failed open and a failed write.
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string& path) {
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling link counts as existing; a missing path
    // gives not_found and so false.
    return fs::exists(fs::symlink_status(path, ignored));
}

std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    // directory_iterator throws if the folder cannot be opened; sorting makes the result
    // independent of the order the file system reports.
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Seen seenAt(const std::string& path) {
    std::error_code ignored;
    // Links are not followed, so a link to a regular file reports the link type and empty content.
    const fs::file_type type = fs::symlink_status(path, ignored).type();
    // Content is read only for regular files; pipes, sockets and devices are never opened, so
    // reading cannot block.
    return {type, type == fs::file_type::regular ? readFile(path) : std::string()};
}

std::vector<std::pair<std::string, Seen>> folderView(const std::string& folder) {
    std::vector<std::pair<std::string, Seen>> view;
    for (const std::string& name : listFolder(folder)) view.emplace_back(name, seenAt(folder + "/" + name));
    return view;
}

#if !defined(_WIN32)
bool makePipe(const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

// Making a device node normally needs privilege, so callers should expect false when it is
// refused.
bool makeNullDevice(const std::string& path) { return ::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0; }

// The socket is bound only to leave a socket file at path; the descriptor is closed straight away
// and the file stays on disk.
bool makeSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path plus its terminator must fit sun_path: with a 108-byte sun_path, at most 107
    // characters are accepted.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return bound;
}
#endif

std::string withCrlf(std::string_view text) {
    std::string converted;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR is added only before an LF that lacks one, so "a\nb\r\n" becomes "a\r\nb\r\n"; lone
        // CRs are left alone.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted += '\r';
        converted += text[i];
    }
    return converted;
}

std::string platformText(std::string_view text) {
    return platformCrlf ? withCrlf(text) : std::string(text);
}

namespace {

// The reader's consumer for readCoordinatesInBlocks. Numbers are read as the library reads them
// (what is read is tested against strtof elsewhere), and printed by the model's exact printing.
struct CoordinateRecorder {
    ReaderRecord& record;
    // Whether the line now arriving is a parsed texture coordinate; it is decided on the line's
    // first piece and kept for its later pieces.
    bool coordinate = false;
    // Holds the parsed values until the line's last piece prints them.
    UvPair uv;

    void text(std::string_view bytes) { record.text += bytes; }
    void line(const ObjLine& line) {
        if (line.first) {
            // Parsing starts two bytes into the line text; any positive count marks the line as a
            // coordinate.
            coordinate = readUvNumbers(line.text.data() + 2, line.text.data() + line.text.size(), uv) > 0;
            // Non-coordinate lines keep their indent; for coordinate lines it is dropped.
            if (!coordinate) record.text += line.indent;
        }
        if (!coordinate) {
            record.text += line.text;
            if (line.last) record.text += lineEndText(line.end);
            return;
        }
        if (!line.last) return;
        // The marker shows the ending the reader reported; END covers any other value.
        const char* end = line.end == LineEnd::CrLf ? " CRLF]" : line.end == LineEnd::Cr ? " CR]" : line.end == LineEnd::Lf ? " LF]" : " END]";
        record.text += "[" + model::fixed6(uv.u) + " " + model::fixed6(uv.v) + end;
        record.coordinates.push_back(uv);
    }
};

}  // namespace

ReaderRecord readCoordinatesInBlocks(std::string_view input, std::size_t blockSize, std::size_t maxHeld, bool crlf) {
    ReaderRecord record;
    CoordinateRecorder recorder{record, false, {}};
    // Only texture-coordinate lines are asked for, so every other line reaches the recorder as
    // text and is copied verbatim.
    ObjReader reader(recorder, kindBit(LineKind::TexCoord), crlf, true, maxHeld);
    feedInBlocks(reader, input, blockSize);
    return record;
}

Result<FaceScan> scanFaceText(std::string_view text, std::size_t blockSize, const FaceReportOptions& options,
                              ScanKeeps keeps, std::size_t threads) {
    // The middle field is left value-initialized.
    const FaceScanOptions scanOptions{options, {}, keeps};
    return scanFaces(Source::ofText("mesh.obj", text, blockSize), scanOptions, threads, {});
}

TileMeshesOfText tileMeshesInBlocks(std::string_view text, std::size_t blockSize, const std::string& folder) {
    TileMeshesOfText result;
    // The source is named inside folder so the plan places its tile files there too.
    const Source source = Source::ofText((std::filesystem::path(folder) / "source.obj").string(), text, blockSize);
    SplitOptions options;
    options.mode = Mode::Meshes;
    const RunOptions run = runOn(Threads::exactly(1));
    // Appending an empty component leaves a trailing separator, which the plan takes as a name
    // prefix.
    const Result<SplitPlan> plan = planSplit(source, (std::filesystem::path(folder) / "").string(), options, run);
    // Read before the ok check, so a failed plan still reports how many elements it collected.
    result.elements = plan.value.faces.elements.elementCells.size();
    if (!plan.ok()) {
        const Error& error = plan.errors.front();
        // Bad elements give a line-numbered message; any other cause is reported by its message
        // text.
        result.problem = error.cause == Errc::badElement ? "bad element on line " + std::to_string(error.line)
                                                          : "the plan failed: " + error.cause.message();
        return result;
    }
    const Result<std::size_t> written = writeTileFiles(source, plan.value, options, run);
    if (!written.ok()) {
        result.problem = "the writer failed: " + written.errors.front().cause.message();
        return result;
    }
    // Only the first written.value entries of the plan's file list are read back, keyed by bare
    // file name.
    for (std::size_t i = 0; i < written.value; ++i) {
        const std::string& path = plan.value.plan.files[i].path;
        result.files[std::filesystem::path(path).filename().string()] = readFile(path);
    }
    return result;
}

std::string tileFileName(Tile tile, TileNaming naming) { return TileNames(naming).fileName(tile); }

SplitOptions named(TileNaming naming) {
    SplitOptions options;
    options.names = naming;
    return options;
}

std::string oneCoordinatePerTile(const std::vector<Tile>& tiles) {
    std::string source = "o many\n";
    for (const Tile& tile : tiles) {
        // Each tile gets one coordinate offset into it: a tile at u 2, v 3 gives "vt 2.5 3.25".
        // The single face always uses the first three coordinates.
        source += "vt " + std::to_string(tile.u) + ".5 " + std::to_string(tile.v) + ".25\n";
    }
    return source + "f 1/1 2/2 3/3\n";
}

// The expected content of the tile at index own: its coordinate printed with six decimals, every
// other coordinate zeroed, e.g. own 1 of three tiles gives zero, the tile's line, zero.
std::string expectedTileFile(const std::vector<Tile>& tiles, std::size_t own) {
    std::string file = "o many\n";
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        file += i == own ? "vt " + std::to_string(tiles[i].u) + ".500000 " + std::to_string(tiles[i].v) + ".250000\n"
                         : "vt 0.000000 0.000000\n";
    }
    return platformText(file + "f 1/1 2/2 3/3\n");
}

RunOptions runOn(Threads threads) {
    RunOptions run;
    run.threads = threads;
    return run;
}

Split splitFolder(const TempDir& folder, SplitOptions options, const RunOptions& run) {
    Split split;
    const std::function<void(const Event&)> alsoTell = options.observer;
    // Every event is turned into host text first and then passed on to any observer the caller had
    // set; the lambda captures split by reference, so it must not outlive this call.
    options.observer = [&](const Event& event) {
        split.messages += hostMessage(event);
        if (alsoTell) alsoTell(event);
    };
    split.result = quorvane::split(folder.prefix() + "output.obj", folder.prefix(), options, run);
    // Error messages follow all event messages, in the order the result lists them.
    for (const Error& error : split.result.errors) split.messages += hostMessage(error);
    return split;
}

std::vector<std::string> writtenFiles(const Plan& plan) {
    std::vector<std::string> written;
    for (const TileFile& file : plan.files) {
        if (file.written) written.push_back(file.path);
    }
    return written;
}

std::vector<Error::Step> stepsOf(const std::vector<Error>& errors) {
    std::vector<Error::Step> steps;
    for (const Error& error : errors) steps.push_back(error.step);
    return steps;
}

std::string failuresText(const std::vector<Error>& errors) {
    std::string text;
    for (const Error& error : errors) text += hostMessage(error) + ": " + error.cause.message() + "\n";
    return text;
}

#if defined(_WIN32)

namespace {

// Windows has no fork: the body runs in this process with its standard streams pointed at files.
class RedirectedStreams {
public:
    RedirectedStreams(const std::string& outPath, const std::string& errPath) {
        // Flushing first sends anything already buffered to the real streams before the
        // descriptors are swapped.
        std::fflush(nullptr);
        // The original descriptors are kept so the destructor can put them back.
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
        // Flushing before restoring sends the body's buffered output into the capture files, not
        // the console.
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
    // Arguments without space, tab or quote pass through bare; others are wrapped in quotes with
    // inner quotes backslash-escaped, so a"b becomes "a\"b". An empty argument becomes "".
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
    // The quoted strings live in texts for the whole call, since argv only points into them.
    std::vector<std::string> texts;
    for (const std::string& argument : arguments) texts.push_back(quoted(argument));
    std::vector<const char*> argv;
    for (const std::string& text : texts) argv.push_back(text.c_str());
    argv.push_back(nullptr);
    TempDir captures;
    ChildRun run;
    {
        RedirectedStreams redirected(captures.file("stdout"), captures.file("stderr"));
        // arguments[0] is used unquoted as the program path; _P_WAIT blocks until the program ends
        // and returns its exit code.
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
    // waitpid is retried until it succeeds, e.g. after being interrupted by a signal.
    while (::waitpid(child, &status, 0) < 0) {
    }
    // A child killed by a signal, including the alarm, reports -1 rather than an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildRun runCapturing(const std::function<void()>& inChild) {
    TempDir captures;
    const std::string outPath = captures.file("stdout");
    const std::string errPath = captures.file("stderr");
    // Flushing before fork keeps the parent's buffered output from being written a second time by
    // the child.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::alarm(300);  // a child that hangs fails its test rather than stopping the whole run; kept across exec
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 127 signals that the child could not set up its streams.
        if (in < 0 || out < 0 || err < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // inChild is expected never to return; if it does, the child still ends with 127.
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
        // _exit skips destructors and exit handlers, so the child never deletes the capture folder
        // still owned by the parent's TempDir.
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

// The longest file name the folder takes: 255 bytes, or on Windows what MAX_PATH leaves of 259
// characters after the folder and a separator.
std::size_t longestNameIn(const TempDir& folder) {
#if defined(_WIN32)
    // A folder path of 100 characters leaves 259 - 100 - 1 = 158.
    return std::min<std::size_t>(255, 259 - folder.path().size() - 1);
#else
    (void)folder;
    return 255;
#endif
}

}  // namespace quorvane::test
