// The in-memory entry (quorvane/mesh_arrays.h) against the file entry: a mesh read from an OBJ
// file by tinyobjloader into arrays gets the same face report and cut as the file itself.
#include <gtest/gtest.h>

#include <tiny_obj_loader.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "quorvane/cut.h"
#include "quorvane/faces.h"
#include "quorvane/mesh_arrays.h"
#include "test_support.h"

namespace quorvane {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// A mesh's arrays, and the line of each of its faces in the file it was read from.
struct ReadMesh {
    // Three floats per vertex, x, y and z, copied whole from tinyobjloader's attrib.
    std::vector<float> positions;
    // Two floats per corner rather than per "vt" line, so a coordinate shared by several corners
    // is repeated once for each of them.
    std::vector<float> uvs;
    // One entry per face, holding its corner count. With triangulation off, a quad stays 4.
    std::vector<std::uint32_t> faceSizes;
    // The zero-based vertex index of each corner, in the same order as uvs. Corner k's position
    // therefore starts at positions[3 * cornerVertices[k]].
    std::vector<std::uint32_t> cornerVertices;
    // The one-based line number of each face in the file, in the same order as faceSizes. It turns
    // a face index back into the line the file entry reports.
    std::vector<std::uint64_t> faceLines;
    // Passes the four arrays in the order positions, uvs, face sizes, corner vertices, and gives
    // no name, unlike the refused meshes at the end.
    MeshArrays arrays() const { return {positions, uvs, faceSizes, cornerVertices}; }
};

// Every face of the file, by tinyobjloader (polygons kept), as arrays; faces in file order.
ReadMesh readWithTinyobj(const std::string& path) {
    tinyobj::ObjReaderConfig config;
    // Keeping polygons whole makes each face in the arrays the same face the file entry reads.
    // Triangulated, a quad would count as two faces and the reports would differ.
    config.triangulate = false;
    tinyobj::ObjReader reader;
    EXPECT_TRUE(reader.ParseFromFile(path, config)) << reader.Error();
    ReadMesh mesh;
    mesh.positions = reader.GetAttrib().vertices;
    const std::vector<float>& texcoords = reader.GetAttrib().texcoords;
    for (const tinyobj::shape_t& shape : reader.GetShapes()) {
        // tinyobjloader keeps one flat index list per shape, so corner walks it across faces:
        // after a quad and a triangle it stands at 7.
        std::size_t corner = 0;
        for (const unsigned char size : shape.mesh.num_face_vertices) {
            mesh.faceSizes.push_back(size);
            for (std::size_t k = 0; k < size; ++k, ++corner) {
                const tinyobj::index_t index = shape.mesh.indices[corner];
                mesh.cornerVertices.push_back(static_cast<std::uint32_t>(index.vertex_index));
                // The texture index picks a pair from the flat texcoords: index 8 takes
                // texcoords[16] and texcoords[17].
                mesh.uvs.push_back(texcoords[2 * static_cast<std::size_t>(index.texcoord_index)]);
                mesh.uvs.push_back(texcoords[2 * static_cast<std::size_t>(index.texcoord_index) + 1]);
            }
        }
    }
    // A second pass over the raw text finds where the faces sit, since the arrays carry no line
    // numbers.
    std::istringstream lines(readFile(path));
    std::uint64_t number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        // Only lines beginning exactly "f " count. faceLines lines up with faceSizes only while
        // every face sits on such a line.
        if (line.rfind("f ", 0) == 0) mesh.faceLines.push_back(number);
    }
    return mesh;
}

// A grid of quads sharing their vertices, with texture coordinates stretched so that faces span
// tiles on both axes, written as one "vt" line per corner's value, shared where corners agree.
std::string spanningGridObj() {
    std::string text;
    // side 6 gives 7 by 7 = 49 vertices, 49 "vt" lines and 36 quads.
    constexpr int side = 6;
    for (int y = 0; y <= side; ++y) {
        for (int x = 0; x <= side; ++x) text += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    }
    for (int y = 0; y <= side; ++y) {
        for (int x = 0; x <= side; ++x) {
            // u = 0.35x + 0.02 and v = 0.45y + 0.03 cross whole numbers between neighbours. x 2
            // gives 0.72 and x 3 gives 1.07; y 2 gives 0.93 and y 3 gives 1.38; so the quad at (2,
            // 2) spans four tiles.
            text += "vt " + std::to_string(0.35 * x + 0.02) + " " + std::to_string(0.45 * y + 0.03) + "\n";
        }
    }
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // OBJ indices count from 1, so quad (x, y) starts at vertex y * 7 + x + 1. Quad (0, 0)
            // uses 1, 2, 9, 8.
            const int a = y * (side + 1) + x + 1;
            const int corners[] = {a, a + 1, a + side + 2, a + side + 1};
            text += "f";
            // Each corner uses the same number for its vertex and its texture coordinate, since
            // both lists were written in the same grid order.
            for (const int corner : corners) text += " " + std::to_string(corner) + "/" + std::to_string(corner);
            text += "\n";
        }
    }
    return text;
}

// What a face report says face by face: equal for the file and its arrays.
std::map<std::tuple<int, int>, std::tuple<std::uint64_t, std::uint64_t>> facesByTile(const FaceReport& report) {
    // Keys on the tile's (u, v) so the order of report.tiles does not matter. Only face counts are
    // kept, because coordinate counts can differ between the entries: the arrays carry one pair
    // per corner.
    std::map<std::tuple<int, int>, std::tuple<std::uint64_t, std::uint64_t>> faces;
    for (const TileCounts& tile : report.tiles) {
        // Tiles with no faces are dropped, so a tile that only one entry lists with zero faces
        // still compares equal.
        if (tile.faces > 0) faces[{tile.tile.u, tile.tile.v}] = {tile.faces, tile.spanningFaces};
    }
    return faces;
}

class MeshArraysAgainstFile : public ::testing::TestWithParam<std::string> {
protected:
    // The grid is written afresh into this test's own folder. The other names are read from the
    // examples directory the build passes in as QUORVANE_EXAMPLES.
    std::string meshPath() {
        const std::string& name = GetParam();
        if (name == "grid") {
            writeFile(folder_.file("grid.obj"), spanningGridObj());
            return folder_.file("grid.obj");
        }
        return std::string(QUORVANE_EXAMPLES) + "/" + name + "/output.obj";
    }
    TempDir folder_;
};

TEST_P(MeshArraysAgainstFile, JudgesEveryFaceAsTheFileEntry) {
    const std::string path = meshPath();
    const ReadMesh mesh = readWithTinyobj(path);
    // Both entries get the same options, so their listed faces share one limit and can be compared
    // position by position.
    const FaceReportOptions options{.listLimit = 1000, .onFace = {}};

    const Result<FaceReport> fromFile = reportFaces(path, options);
    const Result<FaceReport> fromArrays = reportFaces(mesh.arrays(), options);

    ASSERT_TRUE(fromFile.ok() && fromArrays.ok());
    const FaceReport& file = fromFile.value;
    const FaceReport& arrays = fromArrays.value;
    // Guards against an empty mesh, where every equality below would pass trivially.
    EXPECT_GT(file.faces, 0u);
    EXPECT_EQ(std::tie(arrays.faces, arrays.spanningFaces, arrays.badFaces, arrays.untexturedFaces, arrays.facesOutside),
              std::tie(file.faces, file.spanningFaces, file.badFaces, file.untexturedFaces, file.facesOutside));
    EXPECT_EQ(facesByTile(arrays), facesByTile(file));
    // One "vt" line per corner: as many coordinates as corners.
    EXPECT_EQ(arrays.coordinates, mesh.uvs.size() / 2);
    ASSERT_EQ(arrays.listed.size(), file.listed.size());
    for (std::size_t k = 0; k < file.listed.size(); ++k) {
        const ListedFace& inFile = file.listed[k];
        const ListedFace& inArrays = arrays.listed[k];
        EXPECT_EQ(mesh.faceLines[static_cast<std::size_t>(faceOfLine(mesh.arrays(), inArrays.line))], inFile.line);
        EXPECT_EQ(inArrays.tiles, inFile.tiles);
        EXPECT_EQ(inArrays.corners, inFile.corners);
        ASSERT_EQ(inArrays.coordinates.size(), inFile.coordinates.size());
        for (std::size_t c = 0; c < inFile.coordinates.size(); ++c) {
            EXPECT_EQ(inArrays.coordinates[c].u, inFile.coordinates[c].u);
            EXPECT_EQ(inArrays.coordinates[c].v, inFile.coordinates[c].v);
        }
    }
}

TEST_P(MeshArraysAgainstFile, CutsAsTheFileEntry) {
    const std::string path = meshPath();
    const ReadMesh mesh = readWithTinyobj(path);

    // Each entry writes its own cut file into the same folder, so the two outputs can be read back
    // side by side.
    const Result<CutReport> fromFile = cut(path, folder_.file("file.cut.obj"));
    const Result<CutReport> fromArrays = cut(mesh.arrays(), folder_.file("arrays.cut.obj"));

    ASSERT_TRUE(fromFile.ok() && fromArrays.ok());
    const CutReport& file = fromFile.value;
    const CutReport& arrays = fromArrays.value;
    EXPECT_EQ(std::tie(arrays.facesCut, arrays.pieces, arrays.facesWidened, arrays.facesLeftWhole, arrays.verticesAdded),
              std::tie(file.facesCut, file.pieces, file.facesWidened, file.facesLeftWhole, file.verticesAdded));
    // The cut files are compared by what a fresh face report finds in them, not byte by byte. Both
    // are read through the file entry with default options.
    const Result<FaceReport> cutFile = reportFaces(folder_.file("file.cut.obj"));
    const Result<FaceReport> cutArrays = reportFaces(folder_.file("arrays.cut.obj"));
    ASSERT_TRUE(cutFile.ok() && cutArrays.ok());
    EXPECT_EQ(std::tie(cutArrays.value.faces, cutArrays.value.spanningFaces),
              std::tie(cutFile.value.faces, cutFile.value.spanningFaces));
    EXPECT_EQ(facesByTile(cutArrays.value), facesByTile(cutFile.value));
}

// "cube" and "crossing" come from the examples directory; "grid" is built by spanningGridObj.
INSTANTIATE_TEST_SUITE_P(Meshes, MeshArraysAgainstFile, ::testing::Values("cube", "crossing", "grid"));

// Arrays that do not fit together are refused, naming the mesh, before anything is read.
TEST(MeshArrays, RefusesArraysThatDoNotFitTogether) {
    // Three vertices, three uv pairs and a triangle fit together, and each refused mesh below
    // breaks one of these.
    const std::vector<float> positions{0, 0, 0, 1, 0, 0, 1, 1, 0};
    const std::vector<float> uvs{0.1f, 0.1f, 0.9f, 0.1f, 0.9f, 0.9f};
    const std::vector<std::uint32_t> triangle{3};
    const std::vector<std::uint32_t> square{4};
    const std::vector<std::uint32_t> pastLast{0, 1, 3};
    const std::vector<float> oddUvs(uvs.begin(), uvs.end() - 1);
    // The fifth member names each mesh, and that name comes back as the error's path. "corners"
    // asks four corners of three uv pairs, "vertex" names vertex 3 of three, "uvs" holds five
    // floats and "positions" eight.
    const MeshArrays refused[] = {
        {positions, uvs, square, {}, "corners"},
        {positions, uvs, triangle, pastLast, "vertex"},
        {positions, oddUvs, triangle, {}, "uvs"},
        {std::span(positions).first(8), uvs, triangle, {}, "positions"},
    };
    for (const MeshArrays& mesh : refused) {
        const Result<FaceReport> report = reportFaces(mesh);
        // Exactly one error each, so a mesh refused for two causes would fail here.
        ASSERT_EQ(report.errors.size(), 1u) << mesh.name;
        EXPECT_EQ(report.errors[0].cause, std::errc::invalid_argument) << mesh.name;
        EXPECT_EQ(report.errors[0].path, mesh.name);
    }
    // The same arrays with an empty corner list are accepted, so an empty corner list is not
    // itself refused.
    EXPECT_TRUE(reportFaces(MeshArrays{positions, uvs, triangle, {}}).ok());
}

}  // namespace
}  // namespace quorvane
