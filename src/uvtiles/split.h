// The tile scan and the tile writer as plain functions, for the exports, the command-line tool
// and the tests. They tell what happens as events while they run and return what went wrong as
// values; how either is worded is for the caller to say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "platform/line_ends.h"
#include "tile_grid.h"
#include "tile_names.h"

namespace quorvane {

inline constexpr const char* sourceFileName = "output.obj";

// The events of a split, each raised when it happens.
struct SourceOpened {  // the scan opened the source
    std::string path;
};
struct CoordinatesOutsideGrid {  // after the scan, when coordinates lie outside tiles 0 to 511
    std::uint64_t count = 0;
};
struct TileFileStarted {  // a tile file is about to be written
    std::string path;
};
struct SplitProgress {  // a block of the source has been read
    enum class Stage { Scanning, Writing };
    Stage stage = Stage::Scanning;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;  // the source's size when it was opened
    std::size_t firstTile = 0;     // Writing: the tiles of this pass, counted from 1
    std::size_t lastTile = 0;
    std::size_t tileCount = 0;
};
using SplitEvent = std::variant<SourceOpened, CoordinatesOutsideGrid, TileFileStarted, SplitProgress>;

// Told every event of a split; may be empty.
using SplitObserver = std::function<void(const SplitEvent&)>;

// How tile files are named and how their lines end.
struct TileFileFormat {
    TileFileFormat(TileNaming tileNaming, LineEnds tileLineEnds = platformLineEnds)
        : naming(tileNaming), lineEnds(tileLineEnds) {}
    TileNaming naming;
    LineEnds lineEnds;
};

struct SplitFailure {
    enum class Step { OpenSource, ReadSource, CreateTile, WriteTile };
    Step step = Step::OpenSource;
    std::string path;  // the source or the tile file that failed
    std::error_code cause;
};

struct ScanResult {
    TileGrid grid;
    std::optional<SplitFailure> failure;
};

// Reads the source once and counts its texture coordinates by tile.
ScanResult readUvTiles(const std::string& sourcePath, const SplitObserver& observer);

// Most tile files written in one pass over the source; more tiles take more passes.
inline constexpr std::size_t maxOpenTileFiles = 64;

struct WriteResult {
    std::vector<std::string> writtenFiles;  // in the order they were completed
    // In the order they happened. A tile file that cannot be created ends the split after the
    // files before it in its pass are finished, and finishing them can fail too.
    std::vector<SplitFailure> failures;
};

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
    std::vector<SplitFailure> failures;    // as in WriteResult; empty when all went well
};

// The whole job: scan the source, then write a file for every occupied tile.
SplitResult splitUvTiles(const std::string& sourcePath, const std::string& outputPrefix,
                         TileFileFormat format, const SplitObserver& observer);

}  // namespace quorvane
