// Names of the tile files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uv_pair.h"

namespace quorvane {

enum class TileNaming {
    Udim,     // "tile_1001.obj": 1001 + u + 10 v
    UvIndex,  // "tile_u0_v0.obj", counted from 0
    UvTile,   // "tile_u1_v1.obj", counted from 1, as several sculpting and rendering tools name tiles
};

// UDIM numbers hold u from 0 to 9 only; a tile further right would take the number of a tile
// above another one, so it keeps its u/v name.
inline bool hasUdimNumber(Tile tile) { return tile.u >= 0 && tile.u < 10 && tile.v >= 0; }
inline int udimNumber(Tile tile) { return 1001 + tile.u + 10 * tile.v; }

// "u0_v0".
std::string tileUvName(Tile tile);
// The UDIM number where the tile has one, its u/v name otherwise.
std::string tileLabel(Tile tile);
// "tile_1001.obj", "tile_u0_v0.obj" or "tile_u1_v1.obj".
std::string tileFileName(Tile tile, TileNaming naming);

// How the files of a split are named: a scheme, or a template whose tokens are <UDIM> (the
// UDIM number, or the u/v name where there is none), <u> and <v> (from 0), <U> and <V> (from 1),
// <uvtile> ("u0_v0"), <UVTILE> ("u1_v1") and <name> (the source's file name without ".obj").
class TileNames {
public:
    TileNames(TileNaming scheme = TileNaming::Udim) : scheme_(scheme) {}  // NOLINT: a scheme is a naming
    // A template for a source of the given file name; an error text when it could give two
    // tiles of 0..511 the same name, or a name that is empty, "." or "..", or holds a folder
    // separator.
    static std::optional<TileNames> fromTemplate(std::string_view pattern, std::string_view sourceFileName,
                                                 std::string& error);

    std::string fileName(Tile tile) const;

private:
    enum class Token { Literal, Udim, U0, V0, U1, V1, UvTile0, UvTile1, Name };
    struct Part {
        Token token;
        std::string text;  // Literal only
    };
    static std::vector<Part> parse(std::string_view pattern);
    std::string expand(Tile tile) const;

    TileNaming scheme_;
    bool isTemplate_ = false;
    std::vector<Part> parts_;  // the template
    std::string stem_;         // what <name> stands for
};

}  // namespace quorvane
