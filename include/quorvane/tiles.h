// UV tiles, and how their files are named.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane {

// A texture coordinate, as the source's "vt" line gives it.
struct UvPair {
    float u = 0.0f;
    float v = 0.0f;
};

// The tiles the library handles run from 0 to 511 on each axis. A texture coordinate (u, v) lies
// in tile (floor(u), floor(v)): one on a tile line belongs to the tile above it.
inline constexpr int tilesPerAxis = 512;

struct Tile {
    std::int32_t u = 0;
    std::int32_t v = 0;
    friend bool operator==(Tile, Tile) = default;
};

// The tile a texture coordinate lies in, or nothing when it lies outside tiles 0 to 511 on
// either axis (negative, 512 and above, infinite or not a number).
inline std::optional<Tile> tileOf(UvPair uv) {
    const double u = std::floor(static_cast<double>(uv.u));
    const double v = std::floor(static_cast<double>(uv.v));
    if (!(u >= 0.0 && u < tilesPerAxis && v >= 0.0 && v < tilesPerAxis)) return std::nullopt;
    return Tile{static_cast<std::int32_t>(u), static_cast<std::int32_t>(v)};
}

// UDIM numbers hold u from 0 to 9 only: a tile further right would take the number of a tile
// above another one, so it keeps its u/v name.
inline bool hasUdimNumber(Tile tile) { return tile.u >= 0 && tile.u < 10 && tile.v >= 0; }
inline int udimNumber(Tile tile) { return 1001 + tile.u + 10 * tile.v; }
// Per-tile meshes put what lies in no tile (untextured faces, lines and points, and faces
// outside tiles 0 to 511) in one file more, of this tile past the grid: its label is "none",
// and it sorts after every tile.
inline constexpr Tile noTile{tilesPerAxis, 0};

// "1001", or "u10_v0" for a tile without a UDIM number; "none" for noTile.
std::string tileLabel(Tile tile);

// A source's file name without ".obj": what <name> stands for, and what one-file assets are
// named after.
std::string_view sourceStem(std::string_view sourceFileName);

// What <material> gives for a face under no "usemtl" line, and in a file name.
inline constexpr std::string_view defaultMaterial = "default";

enum class TileNaming {
    Udim,     // "tile_1001.obj": 1001 + u + 10 v (the u/v name for u of 10 and more)
    UvIndex,  // "tile_u0_v0.obj", counted from 0
    UvTile,   // "tile_u1_v1.obj", counted from 1, as several sculpting and rendering tools name tiles
};

// How a split names its tile files: a scheme, or a template whose tokens are <UDIM> (the UDIM
// number, or the u/v name where there is none), <u> and <v> (from 0), <U> and <V> (from 1),
// <uvtile> ("u0_v0"), <UVTILE> ("u1_v1"), <name> (the source's file name without ".obj") and
// <material> (a face's material, for the parts of one mesh: see partName; in a file name,
// "default"). noTile's file is "tile_none.obj" by a scheme; in a template each tile token gives
// "none".
class TileNames {
public:
    TileNames(TileNaming scheme = TileNaming::Udim);  // NOLINT: a scheme is a way of naming
    // Any text is a template; what it cannot name well, the checks below tell. The check of the
    // template as such is made here, once: naming the tiles of many sources costs little more.
    static TileNames fromTemplate(std::string_view pattern);
    // A template for partName alone, where names may meet by design: made without the check of
    // file names, which names every tile (tilesSharingAName then finds none).
    static TileNames forParts(std::string_view pattern);

    // The file name of a tile of a source of the given file name.
    std::string fileName(Tile tile, std::string_view sourceFileName = {}) const;

    // The name of a part of one mesh (a primitive, a subset or a material): a template's name of
    // the tile with <material> standing for material ("default" when it is empty); a scheme's
    // file name without ".obj".
    std::string partName(Tile tile, std::string_view sourceFileName, std::string_view material) const;
    // Whether a template holds <material>.
    bool namesMaterials() const;

    // For a source of the given file name: two tiles of 0 to 511 that would get one file name
    // (the first such tile by u then v, and the earlier one), if any.
    std::optional<std::pair<Tile, Tile>> tilesSharingAName(std::string_view sourceFileName) const;
    // A tile whose name is no file name in the output folder (empty, "." or "..", or holding a
    // folder separator), if any.
    std::optional<Tile> tileWithoutAFileName(std::string_view sourceFileName) const;
    // A tile of 0 to 511 (or noTile) whose file, for a source of the given file name, has this
    // name, if one has (a template without <v> names each u's tiles alike, and gives v 0).
    std::optional<Tile> tileOfName(std::string_view fileName, std::string_view sourceFileName = {}) const;

private:
    enum class TokenKind : std::uint8_t { Literal, Udim, U0, V0, U1, V1, UvTile0, UvTile1, Name, Material };
    struct Token {
        TokenKind kind;
        std::string text;  // a literal's; for <material>, what it gives in a file name
    };
    struct NameReading;
    const std::vector<Token>& tokensOrScheme() const;
    std::string expand(Tile tile, std::string_view stem) const;
    void appendName(std::string& name, Tile tile, std::string_view stem, std::string_view material = {}) const;
    std::optional<std::pair<Tile, Tile>> firstSharedName(std::string_view stem) const;
    bool stemStandsApart(std::string_view stem) const;
    std::optional<std::string> opaqueStem() const;
    bool inLiterals(char c) const;

    TileNaming scheme_;
    std::vector<Token> tokens_;  // a template's, in order; empty for a scheme
    // The template's own check, made with a stem that no tile token and no literal can give.
    std::optional<std::pair<Tile, Tile>> sharedWithOpaqueStem_;
};

}  // namespace quorvane
