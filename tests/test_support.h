// Helpers shared by the tests: temporary folders, whole-file reads and writes, child processes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "faces/face_scan.h"
#include "quorvane/split.h"

namespace quorvane::test {

// A fresh folder, removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The folder as the host passes it: ending in a separator.
    std::string prefix() const { return path_ + "/"; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, std::string_view bytes);
bool exists(const std::string& path);
// Names of the entries in a folder, sorted.
std::vector<std::string> listFolder(const std::string& path);

// What the file system shows at a path, a final link not followed, and a regular file's bytes.
struct Seen {
    std::filesystem::file_type type;
    std::string bytes;
    bool operator==(const Seen&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Seen& seen) {
        return out << "type " << static_cast<int>(seen.type) << " with " << seen.bytes.size() << " bytes";
    }
};
Seen seenAt(const std::string& path);
// Every entry of a folder as the file system shows it, by name.
std::vector<std::pair<std::string, Seen>> folderView(const std::string& folder);

#if !defined(_WIN32)
// Files that are not regular, made at path for a test; each false where this machine cannot make
// one (a device needs root).
bool makePipe(const std::string& path);
// A null device of its own, so that a fault replaces nothing outside the test's folder.
bool makeNullDevice(const std::string& path);
bool makeSocket(const std::string& path);
#endif

// Every line feed without a carriage return before it gets one.
std::string withCrlf(std::string_view text);
// A tile file's expected text, written with line feeds, as this platform writes it: withCrlf on
// Windows, unchanged elsewhere.
std::string platformText(std::string_view text);

// What an OBJ reader that wants texture coordinates hands over, rendered: text as it is, each
// coordinate line as "[U V LF]", "[U V CRLF]", "[U V CR]" or "[U V END]" (none) with six
// decimals (the model's exact printing), a "vt" line without a number as it is.
struct ReaderRecord {
    std::string text;
    std::vector<UvPair> coordinates;
};

// Feeds input to a reader in blocks of blockSize bytes, each in an allocation of its own size (so
// that the sanitizers see a read past a block's end), then finishes the reading.
template <class Reader>
void feedInBlocks(Reader& reader, std::string_view input, std::size_t blockSize) {
    for (std::size_t at = 0; at < input.size(); at += blockSize) {
        const std::size_t size = std::min(blockSize, input.size() - at);
        const auto block = std::make_unique<char[]>(size);
        std::copy_n(input.data() + at, size, block.get());
        reader.feed(block.get(), block.get() + size);
    }
    reader.finish();
}

// Feeds input to a reader in blocks of blockSize, each in an allocation of its own size so that
// AddressSanitizer catches a read past its end, and renders what it hands over.
ReaderRecord readCoordinatesInBlocks(std::string_view input, std::size_t blockSize, std::size_t maxHeld,
                                     bool crlf = false);

// The face scan of a text in memory, read in blocks of blockSize and on threads threads (a small
// text in one part a thread), as a split over a file reads it.
Result<FaceScan> scanFaceText(std::string_view text, std::size_t blockSize, const FaceReportOptions& options,
                              ScanKeeps keeps = ScanKeeps::Report, std::size_t threads = 1);

struct TileMeshesOfText {
    std::map<std::string, std::string> files;  // each tile file's text, by name
    std::uint64_t elements = 0;                // element lines the scan counted
    std::string problem;                       // empty when the scan and the writer went well
};
// Per-tile meshes of text, planned and written with the text read in blocks of blockSize, as a
// split over a file would be with that block size; the files are written in folder.
TileMeshesOfText tileMeshesInBlocks(std::string_view text, std::size_t blockSize, const std::string& folder);

// "tile_1001.obj", "tile_u0_v0.obj" or "tile_u1_v1.obj".
std::string tileFileName(Tile tile, TileNaming naming = TileNaming::Udim);
// SplitOptions of the given naming, and else the defaults.
SplitOptions named(TileNaming naming);

// A mesh with one coordinate in each of the tiles, "vt U.5 V.25", between two other lines.
std::string oneCoordinatePerTile(const std::vector<Tile>& tiles);
// The tile file that mesh gives for tiles[own], as this platform writes it.
std::string expectedTileFile(const std::vector<Tile>& tiles, std::size_t own);

struct Split {
    Result<Plan> result;
    std::string messages;  // everything the export would have printed, in its order
};

// Splits folder + "output.obj" into folder, as the export does, collecting the export's
// messages (run: how); the options' own observer, if any, is told every event as well.
Split splitFolder(const TempDir& folder, SplitOptions options = {}, const RunOptions& run = {});
// Run on these threads, and else as by default.
RunOptions runOn(Threads threads);

// The paths of the plan's files that a split wrote, in order.
std::vector<std::string> writtenFiles(const Plan& plan);

// The step of each failure, in order.
std::vector<Error::Step> stepsOf(const std::vector<Error>& errors);
// The failures' host messages with their causes, one a line, for test output; empty for none.
std::string failuresText(const std::vector<Error>& errors);

struct ChildRun {
    int exitCode = -1;      // -1 when the child did not exit normally
    std::string output;     // what it wrote to standard output
    std::string errors;     // what it wrote to standard error
};

// The longest file name the folder takes: 255 bytes, or on Windows what MAX_PATH leaves of 259
// characters after the folder and a separator.
std::size_t longestNameIn(const TempDir& folder);

// Runs body in a child process with standard output and standard error captured; the child
// exits with body's result. On Windows, which cannot fork, body runs in this process.
ChildRun runInChild(const std::function<int()>& body);

// Runs a program with the given arguments and no standard input.
ChildRun runProgram(const std::vector<std::string>& arguments);

#if defined(QUORVANE_TOOL_PATH)
// Runs the quorvane tool with the given arguments.
inline ChildRun runTool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QUORVANE_TOOL_PATH);
    return runProgram(arguments);
}
#endif

#if !defined(_WIN32)
// Replaces this process with the program (through the emulator, where the tests need one); ends
// it with status 127 if the program cannot be started.
[[noreturn]] void execProgram(const std::vector<std::string>& arguments);
#endif

}  // namespace quorvane::test
