// One mesh with a part per tile, as one file: for engines and renderers that do not read UDIM
// tiles. Each face goes to the part its tile and material name (by a template such as
// "<name>_<UDIM>" or "<material>_<UDIM>"); each part gets a material of that name, and a texture
// file named by a second template when one is given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/error.h"
#include "quorvane/options.h"
#include "quorvane/tiles.h"

namespace quorvane {

enum class AssetFormat {
    // glTF 2.0, as "<stem>.glb", or as "<stem>.gltf" with its buffer "<stem>.bin": one mesh, a
    // triangle primitive per part (POSITION, NORMAL where every corner of the part has a normal
    // of some length, TEXCOORD_0 where the part is textured, indices), vertices shared within a
    // part by their v, vt and vn lines. Faces are triangulated: a fan where convex, ear
    // clipping otherwise. Texture coordinates as glTF has them: t = 1 - v, each worked out in
    // double and rounded once to float; a corner without one gets (0, 1).
    Glb,
    Gltf,
    // USD ASCII, "<stem>.usda": one Mesh with every "v" line as its points, the faces as they are,
    // normals and texture coordinates face-varying (primvars:st indexed), and a GeomSubset per
    // part of family "udim", a partition of the faces; with textures, a material per part.
    Usda,
    // OBJ, "<stem>.materials.obj" with "<stem>.materials.mtl": the faces part by part, each part
    // under a "usemtl" of its name, and only the v, vt and vn lines they use, copied as they are
    // and numbered from 1 in source order (with offset, a vt line used by parts of several tiles
    // once for each tile, moved).
    ObjWithMaterials,
};

struct AssetOptions {
    AssetFormat format = AssetFormat::Glb;
    // A part for each name this gives a face's tile and material (see TileNames::partName).
    TileNames parts = TileNames::forParts("<name>_<UDIM>");
    // Each part's texture file, named so for the tile and material of its first face; parts whose
    // faces are untextured or outside tiles 0 to 511 get none.
    std::optional<TileNames> textures;
    // Each face's texture coordinates moved by (-u, -v) of its tile, into 0 to 1.
    bool offset = false;
    // ObjWithMaterials: the lines it writes end in a carriage return and a line feed; copied
    // lines as in the source, then given the carriage return they lack.
    bool crlf = platformCrlf;
    bool syncToDisk = false;  // as Options::syncToDisk
    bool cutFirst = false;    // as Options::cutFirst: the faces cut along the tile lines first
    std::function<bool()> stopRequested;
};

struct AssetPart {
    std::string name;
    std::string material;  // its first face's "usemtl" name; empty under none
    Tile tile;             // its first face's tile; noTile for untextured faces and those outside the tiles
    std::string texture;   // the texture file's name, or empty
    std::uint64_t faces = 0;
};

struct AssetReport {
    std::vector<std::string> files;  // the files written (or, planned, to write), the main one first
    std::vector<AssetPart> parts;
    std::uint64_t facesEarClipped = 0;        // glTF: faces that were not convex
    std::uint64_t facesLeftOut = 0;           // faces of fewer than three corners
    std::uint64_t linesAndPointsLeftOut = 0;  // "l" and "p" lines, which no part holds
};

// The files a format gives a source: outputPrefix (a folder ending in a separator, and perhaps
// the start of a name) followed by the source's file name without ".obj" and the format's ending.
std::vector<std::string> assetFiles(const std::string& sourcePath, const std::string& outputPrefix, AssetFormat format);

// Reads the source and says what writeAsset would write: its files and parts. Writes nothing
// (with cutFirst, the cut mesh in a folder of its own, removed after).
Result<AssetReport> planAsset(const std::string& sourcePath, const std::string& outputPrefix, const AssetOptions& options);

// Writes the asset. The whole mesh is read into memory first: 12 bytes per vertex and normal, 8
// per texture coordinate, 12 per face corner and 16 per face; glTF adds 8 per vertex line, 16
// per vertex of a part, 12 per triangle, and 24 per vertex of the largest part while it is made. Each file is complete or absent (written under a temporary name and
// renamed); of two files the second is written after the first, so that a buffer or material
// file is there before the file that names it. Fails, writing nothing:
// - with Errc::badElement (naming the line) for a face that cannot be read or names no line;
// - with Errc::outputIsSource when a file to write is the source;
// - with Errc::stopped when stopRequested says so.
// A source with no face gives a report with no part, and no file.
Result<AssetReport> writeAsset(const std::string& sourcePath, const std::string& outputPrefix, const AssetOptions& options);

}  // namespace quorvane
