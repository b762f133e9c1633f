// What a split is asked, what it tells as it goes, and what it gives: the words of the split's
// API (quorvane/split.h), and of the library's parts that do the work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/cut_options.h"
#include "quorvane/error.h"
#include "quorvane/tiles.h"

namespace quorvane {

// What the tile files hold, and which of them keep a texture coordinate's value.
enum class Mode {
    // Full copies of the mesh; a coordinate keeps its value in the file of the tile it lies in,
    // and is (0, 0) in every other. The host's split.
    Coordinates,
    // Full copies; a coordinate keeps its value in the files of the tiles whose faces use it (a
    // face's tile holds the centre of its coordinates' bounds), or, used by no face, in its own.
    Faces,
    // Per-tile meshes: each file holds its tile's faces alone, and only the v, vt and vn lines
    // they use, renumbered from 1. Faces that are in no tile, lines and points go to a file of
    // their own, named with "none" for the tile (tile_none.obj).
    Meshes,
};

// Windows writes text files with a carriage return before every line feed; elsewhere a tile
// file's lines end as its source's do.
#if defined(_WIN32)
inline constexpr bool platformCrlf = true;
#else
inline constexpr bool platformCrlf = false;
#endif

// What a split tells as it goes, each when it happens, on the calling thread.
struct Event {
    enum class Kind {
        SourceOpened,        // path: the source
        CoordinatesOutside,  // after the scan, when coordinates lie outside tiles 0 to 511: count
        TileFileStarted,     // path: a tile file about to be written
        Scanning,            // a block of the source was scanned: bytesDone of bytesTotal
        Writing,             // a block was read to write tiles firstTile to lastTile (from 1) of
                             // tileCount: bytesDone of bytesTotal
    };
    Kind kind = Kind::SourceOpened;
    std::string path = {};
    std::uint64_t count = 0;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;  // the source's size
    std::size_t firstTile = 0;
    std::size_t lastTile = 0;
    std::size_t tileCount = 0;
};

struct Plan;

inline constexpr std::size_t defaultFilesAtOnce = 64;

// How the written text reads, for the tools that open it.
struct OutputForm {
    // Each file's texture coordinates moved by (-u, -v) of their tile, into 0 to 1, for tools
    // that do not read UDIM tiles.
    bool offset = false;
    // Lines end in a carriage return and a line feed (see each call for the lines it copies).
    bool crlf = platformCrlf;
};

struct SplitOptions {
    TileNames names;
    Mode mode = Mode::Coordinates;
    // form.crlf: every line feed of the tile files with a carriage return before it, once (a line
    // feed that has one keeps just that one, and a lone carriage return stays); else each line
    // ends as in the source, a rewritten coordinate line as its source line did.
    OutputForm form;
    // Split the mesh with its faces cut along the tile lines (see quorvane/cut.h), so that no
    // face spans a tile: the cut mesh is written first, in the tile files' folder (beside the
    // source while that folder is not made yet, as in a dry run) as "<source name>.cut-<16 hex
    // digits>" (as much of the name's start as fits), then opened and its name removed at once,
    // and read in the source's place: nothing of it stays, however the call or the process ends
    // (see the README's "What survives a crash"). Events and failures name the source, save
    // failures of the cut mesh itself, which name it there and set Error::cutMesh; a tile file
    // that would be the source is refused as ever. The source is never changed.
    std::optional<CutOptions> cutFirst;
    // The most tile files open at once: a pass over the source writes this many (0:
    // defaultFilesAtOnce).
    std::size_t filesAtOnce = 0;
    std::function<void(const Event&)> observer;
    // Told the plan once its files are named and before any of them is written (a large mesh of
    // one tile: the one file it writes as it scans, then the whole plan if the scan finds more);
    // a failure it gives ends the split with that failure. A batch of meshes checks here that no
    // other mesh of it may write a file of the same name, say.
    std::function<Result<void>(const Plan&)> beforeWriting;
};

struct TileFile {
    Tile tile;
    std::uint64_t coordinates = 0;  // texture coordinates lying in the tile
    std::string path = {};
    bool written = false;           // split: the file is complete, under its name
};

// The tile files of a split: what plan() says a split would write, and what split() wrote.
struct Plan {
    std::vector<TileFile> files;           // by u, then v
    std::uint64_t coordinatesOutside = 0;  // in no tile 0 to 511, so in no file as they are
    CutReport cut;                         // cutFirst: what the cut did (faces it left whole span tiles still)
};

}  // namespace quorvane
