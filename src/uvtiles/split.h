// The tile scan and the tile writer as plain functions, for the exports, the command-line tool
// and the tests. Each reports what went wrong; the exports only print.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tile_grid.h"
#include "tile_names.h"

namespace quorvane {

inline constexpr const char* sourceFileName = "output.obj";

struct SplitProgress {
    enum class Stage { Scanning, Writing };
    Stage stage = Stage::Scanning;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;  // the source's size when it was opened
    std::size_t firstTile = 0;     // Writing: the tiles of this pass, counted from 1
    std::size_t lastTile = 0;
    std::size_t tileCount = 0;
};

// Where a split reports to. message gets the library's messages exactly as the exports print
// them; progress, if set, is told how far each pass over the source has come.
struct SplitObserver {
    std::function<void(std::string_view)> message;
    std::function<void(const SplitProgress&)> progress;

    void say(std::string_view text) const {
        if (message) message(text);
    }
};

enum class LineEnds {
    AsInSource,  // each line ends as in the source; rewritten coordinates as their source line
    Crlf,        // every line feed is preceded by a carriage return, as Windows text files are
};

// Windows writes text files with CR LF line ends; everywhere else lines end as they came.
#if defined(_WIN32)
inline constexpr LineEnds platformLineEnds = LineEnds::Crlf;
#else
inline constexpr LineEnds platformLineEnds = LineEnds::AsInSource;
#endif

// How tile files are named and how their lines end.
struct TileFileFormat {
    TileFileFormat(TileNaming naming, LineEnds lineEnds = platformLineEnds) : naming(naming), lineEnds(lineEnds) {}
    TileNaming naming;
    LineEnds lineEnds;
};

struct SplitFailure {
    enum class Step { OpenSource, ReadSource, CreateTile, WriteTile };
    Step step = Step::OpenSource;
    std::string path;  // the source or the tile file that failed
    std::error_code cause;
};

// A readable sentence for a failure, for people rather than for the host.
std::string describe(const SplitFailure& failure);

struct ScanResult {
    TileGrid grid;
    std::optional<SplitFailure> failure;
};

// Reads the source once and counts its texture coordinates by tile.
ScanResult readUvTiles(const std::string& sourcePath, const SplitObserver& observer);

struct WriteResult {
    std::vector<std::string> writtenFiles;  // in the order they were completed
    std::optional<SplitFailure> failure;
};

// Most tile files written in one pass over the source; more tiles take more passes.
inline constexpr std::size_t maxOpenTileFiles = 64;

// Writes one file per tile: outputPrefix followed by the tile's file name, a copy of the
// source in which every texture coordinate outside that tile is (0, 0). Stops at the first
// file that cannot be written. A tile file is complete or absent: each is written under a
// temporary name beside it and renamed when it is whole.
WriteResult writeTileFiles(const std::string& sourcePath, const std::string& outputPrefix,
                           const std::vector<Tile>& tiles, TileFileFormat format,
                           const SplitObserver& observer);

struct SplitResult {
    std::vector<TileCount> tiles;          // occupied tiles, by u then v
    std::uint64_t coordinatesOutside = 0;  // in no tile file
    std::vector<std::string> writtenFiles;
    std::optional<SplitFailure> failure;
};

// The whole job: scan the source, then write a file for every occupied tile.
SplitResult splitUvTiles(const std::string& sourcePath, const std::string& outputPrefix,
                         TileFileFormat format, const SplitObserver& observer);

}  // namespace quorvane
