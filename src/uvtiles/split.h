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
#include <type_traits>
#include <utility>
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

// Which tile files keep a texture coordinate's value. splitUvTiles splits by coordinates and
// splitUvTilesByFaces (src/faces) by faces; splitWithHostMessages takes the one the rule names.
enum class TileRule {
    Coordinates,  // the file of the tile the coordinate lies in (the host's rule)
    Faces,        // the files of the tiles of the faces that use it; the coordinate's own tile
                  // when no face does
};

// What a tile file holds.
enum class TileContent {
    FullCopy,  // the whole mesh, with the coordinates of other tiles set to (0, 0)
    OwnFaces,  // only the tile's faces and the lines they use, renumbered (a split by faces)
};

// How tile files are named, how their lines end, and how the split may be stopped.
struct SplitOptions {
    SplitOptions(TileNames tileNames, LineEnds tileLineEnds = platformLineEnds)
        : names(std::move(tileNames)), lineEnds(tileLineEnds) {}
    SplitOptions(TileNaming tileNaming, LineEnds tileLineEnds = platformLineEnds)
        : SplitOptions(TileNames(tileNaming), tileLineEnds) {}
    TileNames names;
    LineEnds lineEnds;
    // Each tile file's data reaches the disk before the file takes its name, and the folder's
    // entries after, so that a tile file is complete or absent also after a power cut. Off by
    // default: where the disk is the limit it about doubles the time of a split.
    bool syncToDisk = false;
    TileRule rule = TileRule::Coordinates;
    TileContent content = TileContent::FullCopy;  // OwnFaces is split by the face rule
    // Each tile file's coordinates are moved by (-u, -v) of its tile, into 0 to 1, for tools that
    // do not read UDIM tiles.
    bool offsetCoordinates = false;
    // Threads that write a pass's tile files, each reading the source on its own and writing a
    // range of the files (never more threads than files); 0 takes as many as the machine has
    // cores, at most 8, and one only for every 4 MiB of tile files. 1 writes them all on the
    // calling thread. The files, the events and the failures are the same for any number.
    unsigned writerThreads = 0;
    // With writerThreads 0: the most threads the library may choose (0: the cores, at most 8),
    // as when several splits share the cores.
    unsigned maxWriterThreads = 0;
    // Asked between blocks of the source, by each thread of a split; true stops the split,
    // keeping only the tile files that were already complete. May be empty.
    std::function<bool()> stopRequested;
};

// Why a split stopped, beyond the system's own codes.
enum class SplitError {
    sourceChanged = 1,  // the source's size or modification time changed during the split
    stopped,            // stopRequested said so
    badElement,         // per-tile meshes: an element line cannot be read, or uses a line not there
    tooManyElements,    // per-tile meshes: a tile would hold more elements than can be numbered
};
const std::error_category& splitErrorCategory();
inline std::error_code make_error_code(SplitError error) { return {static_cast<int>(error), splitErrorCategory()}; }

struct SplitFailure {
    // ReadSource also covers a source that is not a regular file, or that changed during the
    // split. Stopped: the caller asked the split to stop.
    enum class Step { OpenSource, ReadSource, CreateTile, WriteTile, Stopped };
    Step step = Step::OpenSource;
    std::string path;  // the source or the tile file that failed
    std::error_code cause;
    std::string detail = {};  // where in the source, when the cause is in its text
};

struct ScanResult {
    TileGrid grid;
    std::optional<SplitFailure> failure;
};

// Reads the source once and counts its texture coordinates by tile.
ScanResult readUvTiles(const std::string& sourcePath, const SplitObserver& observer);

// Most tile files written in one pass over the source; more tiles take more passes.
inline constexpr std::size_t maxOpenTileFiles = 64;

struct SplitResult {
    std::vector<TileCount> tiles;          // occupied tiles, by u then v
    std::uint64_t coordinatesOutside = 0;  // in no tile file
    std::vector<std::string> writtenFiles;
    // In the order they happened; empty when all went well. A tile file that cannot be created
    // ends the split after the files before it in its pass are finished, and finishing them can
    // fail too.
    std::vector<SplitFailure> failures;
};

// The whole job: scan the source, then write one file per occupied tile: outputPrefix followed
// by the tile's file name, a copy of the source in which every texture coordinate outside that
// tile is (0, 0). Every pass reads the file the scan read, held open for the whole call, and only
// the bytes the scan saw. Stops at the first file that cannot be written. A tile file is complete
// or absent: each is written in full before it takes its name.
SplitResult splitUvTiles(const std::string& sourcePath, const std::string& outputPrefix,
                         const SplitOptions& options, const SplitObserver& observer);

}  // namespace quorvane

template <>
struct std::is_error_code_enum<quorvane::SplitError> : std::true_type {};
