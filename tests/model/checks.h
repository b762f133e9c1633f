// Checks shared by the fuzz targets and the tests that replay their corpus: each returns an
// empty text when the library behaves, and says what differs otherwise.
#pragma once

#include <string>
#include <string_view>

namespace quorvane::model {

// The OBJ reader hands over the same lines and text for the whole text in one block as for the
// text cut into blocks of several sizes, with line ends as in the source and with Windows ones.
std::string checkLineSplitting(std::string_view source);

// A split of the source, written to a temporary folder, leaves exactly the model's tile files,
// with line ends as in the source; and with Windows line ends, the same files with every line
// feed preceded by a carriage return; with one thread, and with three that scan the source in
// parts and write the files in ranges.
std::string checkSplitAgainstModel(std::string_view source);

// The face scan's report of the source (in one block, listing the first 8 faces) is the tests'
// own model's (face_model.h): the counts of each tile, every total and the faces listed, with
// their tiles; where the model cannot tell whether an "l" line is a face, faces and bad faces
// within the range it gives, and the listed faces not compared. Empty also where the model cannot
// tell at all (an index of 19 digits).
std::string checkFaceReportAgainstModel(std::string_view source);

// The face report is the model's (checkFaceReportAgainstModel); and the face scan gives the same
// report and the same coordinate owners for the whole text in one block as for the text read in
// blocks of several sizes; and, for a split by faces and for per-tile meshes, the same in one part
// as in several read on threads of their own.
std::string checkFaceScanInBlocks(std::string_view source);

// Per-tile meshes of the source: the same files for the text in one block as in blocks of several
// sizes; every element line in exactly one file; every index in a file within that file's lines
// of its kind.
std::string checkTileMeshesInBlocks(std::string_view source);

// The cut of the source: every line it does not rewrite kept in its place, only element lines
// rewritten (into pieces, or with indices that name the same lines) and only "v", "vt" and "vn"
// lines added; what referred back still referring back, every vertex of a rewritten element in
// what replaced it; no face of the cut mesh spans tiles but those it left whole (by the tests' own
// model of the face report and rule of a face's tile, face_model.h); and where the
// source's geometry reads plainly, the area of each planar, convex face rewritten that of its
// pieces, the length of its open border the same by vertex and no longer by position (no crack or
// T-junction) and, for a mesh of triangles, its area.
std::string checkCut(std::string_view source);

// The one-file formats of the source (GLB, USD, OBJ with materials, by material and tile, moved
// into 0 to 1): refused with nothing written where a face cannot be read, else each file sound by
// its format's rules (a GLB's chunks and lengths, its views inside the buffer, indices within
// the vertices, POSITION's bounds the data's; every OBJ index within the file's lines and every
// material in its library; the USD mesh's counts adding up to its indices).
std::string checkAssets(std::string_view source);

// cleanLayerName replaces the nine forbidden characters by '_' and changes nothing else.
std::string checkLayerName(std::string_view name);

}  // namespace quorvane::model
