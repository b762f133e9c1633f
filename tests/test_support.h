// Helpers shared by the tests: temporary folders, whole-file reads and writes, child processes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uvtiles/split.h"
#include "uvtiles/uv_numbers.h"
#include "uvtiles/uv_pair.h"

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

// Every line feed without a carriage return before it gets one.
std::string withCrlf(std::string_view text);
// A tile file's expected text, written with line feeds, as this platform writes it: withCrlf on
// Windows, unchanged elsewhere.
std::string platformText(std::string_view text);

// What the line splitter reports, rendered: bytes passed on as they are, each coordinate as
// "[U V LF]", "[U V CRLF]" or "[U V CR]" with the library's six-decimal printing.
struct LineRecorder {
    std::string text;
    std::vector<UvPair> coordinates;
    void passOn(const char* bytes, std::size_t size);
    void texCoord(UvPair uv, LineEnd end);
};

// The same, for a splitter that hands over runs of plain coordinate lines: each line of a run is
// read back and rendered as above, and a run whose tile, count or printing is not what reading
// its lines gives adds a "[run differs: ...]" to the text.
struct PlainRunRecorder : LineRecorder {
    void plainCoordinates(const char* printed, std::size_t size, std::uint64_t count, std::optional<Tile> tile,
                          LineEnd end);
};

enum class PlainLines { OneByOne, InRuns };

// Feeds input to a line splitter in blocks of blockSize, each in an allocation of its own size
// so that AddressSanitizer catches a read past its end, and returns what it reported.
LineRecorder splitLinesInBlocks(std::string_view input, std::size_t blockSize, std::size_t maxHeldVtBytes,
                                PlainLines plain = PlainLines::OneByOne);

struct OwnFaceFilesOfText {
    std::map<std::string, std::string> files;  // each tile file's text, by name
    std::uint64_t elements = 0;                // element lines the scan counted
    std::string problem;                       // empty when the scan and the writer went well
};
// Per-tile meshes of text, scanned and written with the text fed in blocks of blockSize, as a
// split over a file would be with that block size; the files are written in folder.
OwnFaceFilesOfText ownFaceFilesInBlocks(std::string_view text, std::size_t blockSize, const std::string& folder);

// A mesh with one coordinate in each of the tiles, "vt U.5 V.25", between two other lines.
std::string oneCoordinatePerTile(const std::vector<Tile>& tiles);
// The tile file that mesh gives for tiles[own], as this platform writes it.
std::string expectedTileFile(const std::vector<Tile>& tiles, std::size_t own);

struct Split {
    SplitResult result;
    std::string messages;  // everything the export would have printed, in its order
};

// Splits folder + "output.obj" into folder, as the export does, collecting the messages;
// duringSplit, if given, is also told every event.
Split splitFolder(const TempDir& folder, SplitOptions format = TileNaming::Udim,
                  const SplitObserver& duringSplit = {});

// The step of each failure, in order.
std::vector<SplitFailure::Step> stepsOf(const std::vector<SplitFailure>& failures);
// The failures' host messages with their causes, one a line, for test output; empty for none.
std::string failuresText(const std::vector<SplitFailure>& failures);

struct ChildRun {
    int exitCode = -1;      // -1 when the child did not exit normally
    std::string output;     // what it wrote to standard output
    std::string errors;     // what it wrote to standard error
};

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
