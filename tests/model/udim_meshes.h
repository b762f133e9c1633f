// Meshes over tile lines that several tests share: generated ones, and real models of other
// exporters moved into UDIM tiles.
#pragma once

#include <string>

namespace quorvane::test {

// A cube whose UV net (a cross on a 4 x 3 grid, each grid step scale) starts at (moveU, moveV).
std::string closedBox(double moveU, double moveV, double scale);

// A grid of quads and triangles (2 to 6 cells a side) with a random affine UV map over a few tile
// lines, seams on some cells, and two normals.
std::string randomGrid(unsigned seed);

// The same mesh closed by position alone, as many game and CAD exporters write it: each face
// corner with a "v" line of its own, written just before its face, at its vertex's position; every
// other line as it was. Indices are written from 1.
std::string withOwnVertices(const std::string& mesh);

#if defined(QUORVANE_ASSIMP_MODELS)
// A model of Debian's assimp-testmodels, OBJ/name.
std::string assimpModel(const char* name);
// A textured model with its coordinates' box moved and stretched over a few tile lines.
std::string spreadOverTileLines(const std::string& original);
// An untextured model given a coordinate per vertex, projected from its position along a slant
// no face of a box is parallel to, and scaled over a few tile lines.
std::string projectedOverTileLines(const std::string& original);
#endif

}  // namespace quorvane::test
