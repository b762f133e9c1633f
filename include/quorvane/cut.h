// The cut as a C++ API: a mesh whose faces reach over tile lines, rewritten so that each face lies
// in one tile.
#pragma once

#include <string>

#include "quorvane/cut_options.h"
#include "quorvane/error.h"
#include "quorvane/run_options.h"

namespace quorvane {

// Writes to outPath the mesh at sourcePath with every face that spans tiles (by the face report's
// rule: its coordinates' box reaches out of the closed square of the tile of the box's centre)
// replaced by its pieces along the lines u = k and v = k, each piece in one tile's closed square.
//
// - Each edge of the mesh (a pair of "v" lines) is divided once at every point where a face or
//   "l" line that uses it crosses a tile line, and every face and line that uses a divided edge
//   gets the same new corners on it, so the surface stays closed. An edge of other "v" lines
//   between the same two positions gets the same points at the same positions (on "v" lines of
//   its own), so a mesh closed by position alone stays closed too. A new corner's position and
//   normal are interpolated along the edge from its end with the smaller line number (between
//   positions several edges join, from the end at the first such edge's), in double precision;
//   its texture coordinate is the face's own, and exactly k on the face's own line.
// - A face whose texture outline is not convex or is degenerate (fewer than three corners, a
//   vertex used twice, no area) is not cut: it keeps its corners and gains those of divided edges,
//   and is counted in facesLeftWhole. So is a face or line that spans tiles with a vertex or
//   normal index that names no line (the face report judges it by its texture indices alone), or
//   a line with a segment on one vertex; those gain no corners. Untextured faces, faces outside tiles 0 to 511 and elements
//   that cannot be read stay as they are, unless they use a divided edge.
// - A face whose texture coordinates' box covers more tiles than options.maxTiles (unless 0)
//   is left whole and counted in facesLeftWhole and facesOverLimit.
// - Each added "v", "vt" and "vn" line goes just above the first rewritten element that uses it
//   and refers only to lines above itself (after the source's last line where there is none), so
//   that the cut mesh refers back wherever the source did. An element that is not rewritten
//   keeps its bytes but for indices the added lines shift, which are renumbered to name the same
//   lines; every other line keeps its bytes. The corners of rewritten elements use positive
//   numbers. A rewritten element keeps its indentation and line end, not a comment after its
//   corners.
//
// - Fails with Errc::indexPastLast, writing nothing, when a face, line or point refers past the
//   last line of a kind: the added lines would take that place.
//
// Reads the source four times (its lines, coordinates and crossings; the divided edges' ends'
// positions; the elements to rewrite; the writing), the second and third only where its "v" lines
// and its elements lie, twice where nothing spans tiles, twice more where an element refers to a
// line further down; memory grows with the texture coordinates (8
// bytes each) and with the faces near tile lines, not with the file. outPath is complete or
// absent: it is written under a temporary name and renamed. Fails before reading the source with
// Errc::outputIsSource when outPath is the source, and with Errc::notRegularFile when it is
// anything but a regular file or a free name (a link, whatever it names, a device, a pipe, a
// socket; a folder fails as the system says), which is left as it is.
Result<CutReport> cut(const std::string& sourcePath, const std::string& outPath, const CutOptions& options = {},
                      const RunOptions& run = {});

// The cut mesh's default path beside the source: "<name without .obj>.cut.obj".
std::string defaultCutPath(const std::string& sourcePath);

}  // namespace quorvane
