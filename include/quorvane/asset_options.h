// What a one-file asset is asked and what it gives: the words of quorvane/asset.h, and of the
// library's parts that write it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/split_options.h"
#include "quorvane/tiles.h"

namespace quorvane {

enum class AssetFormat {
    // glTF 2.0, as "<stem>.glb", or as "<stem>.gltf" with its buffer "<stem>.bin": one mesh, a
    // triangle primitive per part (POSITION, NORMAL where every corner of the part has a normal
    // of some length, TEXCOORD_0 where the part is textured, indices), vertices shared within a
    // part by their v, vt and vn lines. Faces are triangulated: a fan where convex, ear
    // clipping otherwise (up to maxCornersToClip corners). Texture coordinates as glTF has them: t = 1 - v, each worked out in
    // double and rounded once to float; a corner without one gets (0, 1).
    Glb,
    Gltf,
    // USD ASCII, "<stem>.usda": one Mesh with the "v" lines its faces use as its points (in
    // source order), the faces as they are, normals (where every corner has a finite one) and
    // texture coordinates face-varying (primvars:st indexed), and a GeomSubset per part of
    // family "materialBind" (the family whose bindings renderers read), a partition of the
    // faces; with textures, a material per part bound to its subset. The layer says its up axis
    // (Y, as OBJ's coordinates have it), its unit (AssetOptions::unit) and its default prim (the
    // mesh).
    Usda,
    // OBJ, "<stem>.materials.obj" with "<stem>.materials.mtl" (its name one word: each blank,
    // control byte and backslash "_"): the faces part by part, each part under a "usemtl" of its
    // name made one word so (with "_2", "_3"... after it where that meets another part's), and
    // only the v, vt and vn lines they use, copied as they are
    // and numbered from 1 in source order (with offset, a vt line used by parts of several tiles
    // once for each tile, moved).
    ObjWithMaterials,
};

// The length one unit of the source's coordinates stands for. OBJ says none; USD's layer must
// (its metersPerUnit), and its readers scale the mesh by it.
enum class LengthUnit {
    Meter,  // as glTF's coordinates are, and most OBJ exporters write
    Centimeter,
    Millimeter,
    Inch,
    Foot,
};

// A unit by its symbol, as the tool's --unit takes it: "m", "cm", "mm", "in" or "ft"; none for
// any other text.
inline std::optional<LengthUnit> lengthUnitOfSymbol(std::string_view symbol) {
    if (symbol == "m") return LengthUnit::Meter;
    if (symbol == "cm") return LengthUnit::Centimeter;
    if (symbol == "mm") return LengthUnit::Millimeter;
    if (symbol == "in") return LengthUnit::Inch;
    if (symbol == "ft") return LengthUnit::Foot;
    return std::nullopt;
}

struct AssetOptions {
    AssetFormat format = AssetFormat::Glb;
    // A part for each name this gives a face's tile and material (see TileNames::partName).
    TileNames parts = TileNames::forParts("<name>_<UDIM>");
    // Each part's texture file, named so for the part's tile and material (see AssetPart); parts
    // whose faces are untextured or outside tiles 0 to 511 get none.
    std::optional<TileNames> textures;
    // form.offset: each face's texture coordinates moved by (-u, -v) of its tile, into 0 to 1.
    // form.crlf, ObjWithMaterials and its library: every line ends in a carriage return and a
    // line feed; else in a line feed (copied lines too, whatever their end in the source).
    OutputForm form;
    // glTF: a face that is not convex is ear clipped up to this many corners (not counting one
    // in the place of the one before it), and fanned above, as a convex one would be (its
    // triangles may overlap; counted in facesFannedUnclipped); 0 fans every face. Ear clipping
    // takes time with the square of the corners: at this default, a file of 1 GB of the
    // costliest faces to clip takes 1 to 3.5 minutes more than one of triangles.
    std::size_t maxCornersToClip = 256;
    std::optional<CutOptions> cutFirst;  // the faces cut along the tile lines first, as a split's
    // Usda: the unit its layer declares. The coordinates are written as they are, in every format
    // (glTF's are meters whatever this says).
    LengthUnit unit = LengthUnit::Meter;
};

struct AssetPart {
    std::string name;
    // The first tile of its faces (by u, then v; noTile, for untextured faces and those outside
    // the tiles, last), and the first material (in the order first used) of its faces there:
    // what its name and texture are made of.
    std::string material;  // "usemtl" name; empty under none
    Tile tile;
    std::string texture;   // the texture file's name, or empty
    std::uint64_t faces = 0;
};

struct AssetReport {
    std::vector<std::string> files;  // the files written (or, planned, to write), the main one first
    std::vector<AssetPart> parts;
    std::uint64_t facesEarClipped = 0;        // glTF: faces that were not convex
    std::uint64_t facesFannedUnclipped = 0;   // glTF: faces not convex, too large to clip (more
                                              // than maxCornersToClip corners, or more than 8
                                              // tests a corner), fanned all the same
    std::uint64_t facesNotFinite = 0;         // faces with a position or texture coordinate
                                              // that is infinite or not a number
    std::uint64_t facesLeftOut = 0;           // faces of fewer than three corners (and those of
                                              // facesNotFinite) are in no part
    std::uint64_t linesAndPointsLeftOut = 0;  // "l" and "p" lines, which no part holds
    std::uint64_t unusedLinesLeftOut = 0;     // "v", "vt" and "vn" lines that no face kept uses,
                                              // which no format holds
    CutReport cut;                            // cutFirst: what the cut did
};

}  // namespace quorvane
