// A mesh held in memory, as a host holds its live mesh: the face report and the cut of it without
// an OBJ file. The answers are those for the same mesh written as an OBJ file of its "v" lines,
// then one "vt" line per face corner, then one "f" line per face (see objTextOf).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "quorvane/cut_options.h"
#include "quorvane/error.h"
#include "quorvane/face_report.h"
#include "quorvane/run_options.h"

namespace quorvane {

struct MeshArrays {
    std::span<const float> positions;               // x, y, z of each vertex
    std::span<const float> uvs;                     // u, v of each face corner, face after face
    std::span<const std::uint32_t> faceSizes;       // the corners of each face
    std::span<const std::uint32_t> cornerVertices;  // each corner's vertex, from 0; empty: one
                                                    // vertex per corner, in order
    std::string name = "mesh in memory";            // what failures name it by
};

// The mesh as OBJ text: a "v" line per vertex, a "vt" line per corner and an "f v/vt ..." line per
// face, numbers as the shortest text that reads back to the same float. Fails, with the cause
// std::errc::invalid_argument on Error::Step::ReadSource, when the arrays do not fit together (3
// numbers a vertex, 2 a corner, the corners the face sizes add up to, vertices that exist).
Result<std::string> objTextOf(const MeshArrays& mesh);

// The face of a line of that text (from 0), for the lines ListedFace and Error give.
inline std::uint64_t faceOfLine(const MeshArrays& mesh, std::uint64_t line) {
    const std::uint64_t vertices = mesh.positions.size() / 3;
    const std::uint64_t corners = mesh.uvs.size() / 2;
    return line - vertices - corners - 1;
}

// reportFaces (quorvane/faces.h) of the mesh, read from its text in memory.
Result<FaceReport> reportFaces(const MeshArrays& mesh, const FaceReportOptions& options = {}, const RunOptions& run = {});

// cut (quorvane/cut.h) of the mesh, read from its text in memory, written to outPath.
Result<CutReport> cut(const MeshArrays& mesh, const std::string& outPath, const CutOptions& options = {},
                      const RunOptions& run = {});

}  // namespace quorvane
