// What the face scan finds: texture coordinates and the faces that use them, judged by tile.
// Coordinates are the very lines the split rewrites, numbered from 1 in their order. For a split
// by faces the scan also keeps which tiles' faces use each coordinate, and for per-tile meshes
// which file each face, line and point goes to and which lines of every kind each file needs.
#pragma once

#include <optional>
#include <vector>

#include "tiles/line_owners.h"
#include "quorvane/face_report.h"

namespace quorvane {

// For per-tile meshes: the file of each element ("f", "l" and "p" lines), and the tiles whose
// elements use each other line. A face goes to its tile's file; the rest (untextured faces and
// lines, points, faces outside the tiles) go to noTile's file, so that every element is in
// exactly one file and every tile's file holds its tile's faces only.
struct MeshElements {
    LargeVector<TileCell> elementCells;  // for each element line, in order, its file's tile
    LineOwners vertices;                 // "v" lines, numbered by tile
    LineOwners normals;                  // "vn" lines, numbered by tile
    // "o" and "g" lines: the tiles with elements before the next "o" (for an "o") or the next
    // "g" or "o" (for a "g"). One with no element at all is used by no tile.
    LineOwners groups;
    std::optional<ListedFace> badElement;  // the first element that cannot be renumbered
    bool tooManyForOneTile = false;        // a tile would hold 2^32 - 1 lines of a kind or more
};

struct FaceScan {
    FaceReport report;
    LineOwners coordinates;   // Faces, Meshes: the tiles whose faces use each coordinate, numbered
    MeshElements elements;    // Meshes
    // Faces: the tiles of faces, and of coordinates no face uses; Meshes: the tiles of faces,
    // and noTile when an element lies in no tile.
    std::vector<Tile> tiles;
};

}  // namespace quorvane
