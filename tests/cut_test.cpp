// The cut, judged by what its result must be rather than by how it is made: read back with
// tinyobjloader, no face spans tiles; the surface's 3D area, its open border's length (a crack or
// T-junction lengthens it) and its texture area in each tile are those of the source; a closed
// mesh stays closed; every line the cut does not rewrite keeps its bytes and place. Small meshes
// show each fault case; random grids and assimp's test models, moved over tile lines, follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "model/checks.h"
#include "model/face_tile.h"
#include "model/obj_faces.h"
#include "model/udim_meshes.h"
#include "obj_reader.h"
#if !defined(_WIN32)
#  include <csignal>
#  include <cstdio>
#  include <sys/resource.h>
#endif
#if defined(QUORVANE_ASSIMP_READER)
#  include <assimp/Importer.hpp>
#  include <assimp/scene.h>
#endif
#include "quorvane/asset.h"
#include "quorvane/cut.h"
#include "test_support.h"

namespace quorvane::test {
namespace {

using ReadFace = ObjFace;  // one face as tinyobjloader reads it

// A planar polygon's area (Newell's normal).
double area3(const std::vector<Point3>& polygon) {
    Point3 normal{};
    for (std::size_t k = 0; k < polygon.size(); ++k) {
        const Point3& a = polygon[k];
        const Point3& b = polygon[(k + 1) % polygon.size()];
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]) / 2.0;
}

double area2(const std::vector<Point2>& polygon) {
    double sum = 0.0;
    for (std::size_t k = 0; k < polygon.size(); ++k) {
        const Point2& a = polygon[k];
        const Point2& b = polygon[(k + 1) % polygon.size()];
        sum += a[0] * b[1] - b[0] * a[1];
    }
    return std::abs(sum) / 2.0;
}

// The part of a polygon on one side of an axis-aligned line (Sutherland-Hodgman, one edge).
std::vector<Point2> clipped(const std::vector<Point2>& polygon, int axis, double at, bool keepBelow) {
    std::vector<Point2> out;
    const auto inside = [&](const Point2& p) { return keepBelow ? p[axis] <= at : p[axis] >= at; };
    for (std::size_t k = 0; k < polygon.size(); ++k) {
        const Point2& a = polygon[k];
        const Point2& b = polygon[(k + 1) % polygon.size()];
        if (inside(a)) out.push_back(a);
        if (inside(a) != inside(b)) {
            const double t = (at - a[axis]) / (b[axis] - a[axis]);
            out.push_back({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t});
        }
    }
    return out;
}

// The texture area of every face, tile by tile: each face cut against each tile square here.
// Faces are triangulated as a fan first, so that a non-convex face clips correctly.
std::map<std::pair<int, int>, double> textureAreaByTile(const std::vector<ReadFace>& faces) {
    std::map<std::pair<int, int>, double> areas;
    for (const ReadFace& face : faces) {
        if (face.uvs.size() < 3) continue;
        for (std::size_t k = 1; k + 1 < face.uvs.size(); ++k) {
            const std::vector<Point2> triangle{face.uvs[0], face.uvs[k], face.uvs[k + 1]};
            double low[2];
            double high[2];
            for (int axis = 0; axis < 2; ++axis) {
                low[axis] = std::floor(std::min({triangle[0][axis], triangle[1][axis], triangle[2][axis]}));
                high[axis] = std::ceil(std::max({triangle[0][axis], triangle[1][axis], triangle[2][axis]}));
            }
            for (double u = low[0]; u < high[0]; ++u) {
                for (double v = low[1]; v < high[1]; ++v) {
                    std::vector<Point2> part = clipped(triangle, 0, u, false);
                    part = clipped(part, 0, u + 1, true);
                    part = clipped(part, 1, v, false);
                    part = clipped(part, 1, v + 1, true);
                    if (part.size() >= 3) areas[{static_cast<int>(u), static_cast<int>(v)}] += area2(part);
                }
            }
        }
    }
    return areas;
}

struct EdgeUse {
    int uses = 0;
    double length = 0.0;
};

// The edges of the faces by their ends: vertex indices, or positions for a mesh closed by
// position alone (a face's neighbour across an edge has "v" lines of its own there).
template <class Key>
std::map<std::pair<Key, Key>, EdgeUse> edgesOf(const std::vector<ReadFace>& faces) {
    std::map<std::pair<Key, Key>, EdgeUse> edges;
    for (const ReadFace& face : faces) {
        for (std::size_t k = 0; k < face.vertices.size(); ++k) {
            const std::size_t next = (k + 1) % face.vertices.size();
            Key a;
            Key b;
            if constexpr (std::is_same_v<Key, int>) {
                a = face.vertices[k];
                b = face.vertices[next];
            } else {
                a = face.positions[k];
                b = face.positions[next];
            }
            if (a == b) continue;
            EdgeUse& use = edges[{std::min(a, b), std::max(a, b)}];
            ++use.uses;
            const Point3& p = face.positions[k];
            const Point3& q = face.positions[next];
            use.length = std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
        }
    }
    return edges;
}

// The length of the edges used by one face only: the border of an open surface.
template <class Edges>
double borderLength(const Edges& edges) {
    double length = 0.0;
    for (const auto& [edge, use] : edges) length += use.uses == 1 ? use.length : 0.0;
    return length;
}

template <class Edges>
bool everyEdgeSharedByTwo(const Edges& edges) {
    return std::all_of(edges.begin(), edges.end(), [](const auto& entry) { return entry.second.uses == 2; });
}

double totalArea(const std::vector<ReadFace>& faces) {
    double sum = 0.0;
    for (const ReadFace& face : faces) sum += area3(face.positions);
    return sum;
}

#if defined(QUORVANE_ASSIMP_READER)
// The faces of a file as assimp reads it (its polygons as they are; lines and points left out).
std::vector<ReadFace> facesByAssimp(const std::string& path) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    EXPECT_NE(scene, nullptr) << path << ": " << importer.GetErrorString();
    std::vector<ReadFace> faces;
    if (scene == nullptr) return faces;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh& mesh = *scene->mMeshes[m];
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& read = mesh.mFaces[f];
            if (read.mNumIndices < 3) continue;
            ReadFace face;
            for (unsigned k = 0; k < read.mNumIndices; ++k) {
                const aiVector3D& p = mesh.mVertices[read.mIndices[k]];
                face.positions.push_back({p.x, p.y, p.z});
                if (mesh.HasTextureCoords(0)) {
                    const aiVector3D& uv = mesh.mTextureCoords[0][read.mIndices[k]];
                    face.uvs.push_back({uv.x, uv.y});
                }
            }
            faces.push_back(std::move(face));
        }
    }
    return faces;
}
#endif

struct CutOfText {
    CutReport report;
    std::string text;
    std::vector<ReadFace> before;
    std::vector<ReadFace> after;
    std::vector<ReadFace> afterByAssimp;  // where assimp is at hand
    std::uint64_t spanningAfter = 0;
};

CutOfText cutText(const std::string& source) {
    TempDir folder;
    const std::string sourcePath = folder.file("mesh.obj");
    const std::string cutPath = folder.file("mesh.cut.obj");
    writeFile(sourcePath, source);
    CutOfText result;
    const Result<CutReport> cut = quorvane::cut(sourcePath, cutPath);
    EXPECT_TRUE(cut.ok()) << failuresText(cut.errors);
    result.report = cut.value;
    result.text = readFile(cutPath);
    result.before = facesOf(readObj(sourcePath));
    result.after = facesOf(readObj(cutPath));
#if defined(QUORVANE_ASSIMP_READER)
    result.afterByAssimp = facesByAssimp(cutPath);
#endif
    // The faces that span tiles by the tests' own rule, on the faces tinyobjloader read.
    for (const ReadFace& face : result.after) result.spanningAfter += model::faceSpansTiles(face.uvs) ? 1 : 0;
    return result;
}

// Whether a fixture is a closed surface: by its vertex indices, or by its positions alone.
enum class Closed { No, ByPosition, ByIndex };

std::size_t polygonsOf(const std::vector<ReadFace>& faces) {
    return static_cast<std::size_t>(std::count_if(faces.begin(), faces.end(), [](const ReadFace& face) { return face.vertices.size() >= 3; }));
}

// With QUORVANE_CUT_EXPORT set, each source and its cut mesh are also left there, with what
// tinyobjloader read of them, for Blender's importer (tests/blender/check_cut.py).
void exportForBlender(const std::string& source, const CutOfText& cut, Closed closed) {
    const char* folder = std::getenv("QUORVANE_CUT_EXPORT");
    if (folder == nullptr) return;
    static int exported = 0;
    const std::string stem = std::string(folder) + "/" + std::to_string(++exported);
    writeFile(stem + ".source.obj", source);
    writeFile(stem + ".cut.obj", cut.text);
    nlohmann::json expected;
    expected["test"] = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    expected["closed"] = closed == Closed::No ? "no" : closed == Closed::ByPosition ? "by position" : "by index";
    expected["source_polygons"] = polygonsOf(cut.before);
    expected["cut_polygons"] = polygonsOf(cut.after);
    writeFile(stem + ".json", expected.dump());
}

// Every property a cut keeps, for any source.
void expectASoundCut(const std::string& source, const CutOfText& cut, Closed closed) {
    exportForBlender(source, cut, closed);
    EXPECT_EQ(model::checkCut(source), "");  // with the area of each run of planar faces rewritten
    EXPECT_EQ(cut.spanningAfter, cut.report.facesLeftWhole) << "only faces left whole may span tiles";
    const double areaBefore = totalArea(cut.before);
    EXPECT_NEAR(totalArea(cut.after), areaBefore, 1e-6 * std::max(areaBefore, 1.0));
#if defined(QUORVANE_ASSIMP_READER)
    // assimp reads the same faces, with the same area and the same texture area in each tile.
    EXPECT_EQ(cut.afterByAssimp.size(), cut.after.size());
    EXPECT_NEAR(totalArea(cut.afterByAssimp), areaBefore, 1e-5 * std::max(areaBefore, 1.0));
    const auto tilesByAssimp = textureAreaByTile(cut.afterByAssimp);
    for (const auto& [tile, area] : textureAreaByTile(cut.after)) {
        const auto found = tilesByAssimp.find(tile);
        EXPECT_NEAR(found == tilesByAssimp.end() ? 0.0 : found->second, area, 1e-4) << "assimp, tile " << tile.first << "," << tile.second;
    }
#endif
    const auto edgesBefore = edgesOf<int>(cut.before);
    const auto edgesAfter = edgesOf<int>(cut.after);
    const double border = borderLength(edgesBefore);
    EXPECT_NEAR(borderLength(edgesAfter), border, 1e-6 * std::max(border, 1.0)) << "a crack or T-junction";
    const auto placesBefore = edgesOf<Point3>(cut.before);
    const auto placesAfter = edgesOf<Point3>(cut.after);
    const double placeBorder = borderLength(placesBefore);
    EXPECT_NEAR(borderLength(placesAfter), placeBorder, 1e-6 * std::max(placeBorder, 1.0)) << "a crack or T-junction by position";
    if (closed == Closed::ByIndex) {
        EXPECT_TRUE(everyEdgeSharedByTwo(edgesBefore)) << "the fixture is not closed";
        EXPECT_TRUE(everyEdgeSharedByTwo(edgesAfter));
    }
    if (closed != Closed::No) {
        EXPECT_TRUE(everyEdgeSharedByTwo(placesBefore)) << "the fixture is not closed by position";
        EXPECT_TRUE(everyEdgeSharedByTwo(placesAfter)) << "a crack by position";
    }
    const auto tilesBefore = textureAreaByTile(cut.before);
    const auto tilesAfter = textureAreaByTile(cut.after);
    for (const auto& [tile, area] : tilesBefore) {
        const auto found = tilesAfter.find(tile);
        const double afterArea = found == tilesAfter.end() ? 0.0 : found->second;
        EXPECT_NEAR(afterArea, area, 1e-5) << "tile " << tile.first << "," << tile.second;
    }
    // Where the cut left no face whole, every face lies in its tile's square (a face whose centre
    // is outside the tiles is in no tile, and is not cut).
    for (const ReadFace& face : cut.after) {
        if (face.uvs.size() < 3 || cut.report.facesLeftWhole > 0) continue;
        EXPECT_FALSE(model::faceSpansTiles(face.uvs)) << "a piece with its first corner at " << face.uvs[0][0] << ", " << face.uvs[0][1];
    }
}

const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

struct CutCase {
    const char* name;
    std::string mesh;
    Closed closed;
    std::uint64_t facesCut;
    std::uint64_t pieces;
    std::uint64_t verticesAdded;
    std::uint64_t facesLeftWhole;
};

std::vector<CutCase> cutCases() {
    return {
        {"a triangle over one line", square + "vt 0.5 0.2\nvt 1.5 0.2\nvt 1.5 0.8\nf 1/1 2/2 3/3\n", Closed::No, 1, 2, 2, 0},
        {"a quad over a tile corner", square + "vt 0.5 0.5\nvt 1.5 0.5\nvt 1.5 1.5\nvt 0.5 1.5\nvn 0 0 1\nf 1/1/1 2/2/1 3/3/1 4/4/1\n",
         Closed::No, 1, 4, 5, 0},
        {"a strip across two lines", square + "vt 0.5 0.25\nvt 2.5 0.25\nvt 2.5 0.75\nvt 0.5 0.75\nf 1/1 2/2 3/3 4/4\n", Closed::No, 1, 3, 4, 0},
        {"corners on the line it is cut along", square + "vt 0.5 0.5\nvt 1 0.1\nvt 1.5 0.5\nvt 1 0.9\nf 1/1 2/2 3/3 4/4\n", Closed::No, 1, 2, 0, 0},
        {"a corner on a line", square + "vt 1 0.5\nvt 0.5 0.1\nvt 1.5 0.1\nf 1/1 2/2 3/3\n", Closed::No, 1, 2, 1, 0},
        {"a seam edge crossed at two points",
         square + "vt 0.5 0.5\nvt 1.5 0.5\nvt 0.5 0.9\nvt 0.6 0.4\nvt 1.6 0.4\nvt 1.0 0.1\n"
                  "f 1/1 2/2 3/3\nf 2/5 1/4 4/6\n",
         Closed::No, 2, 4, 3, 0},
        {"a face beside a divided edge that spans nothing",
         square + "v 0 -1 0\nvt 0.5 0.5\nvt 1.5 0.5\nvt 1.0 0.9\nvt 0.6 0.5\nvt 0.9 0.5\nvt 0.75 0.4\n"
                  "f 1/1 2/2 3/3\nf 2/5 1/4 5/6\n",
         Closed::No, 1, 2, 1, 0},
        {"a non-convex face", square + "v 0.5 0.5 0\nvt 0.5 0.1\nvt 1.5 0.1\nvt 1.5 0.9\nvt 0.5 0.9\nvt 1.2 0.5\nf 1/1 2/2 3/3 4/4 5/5\n",
         Closed::No, 0, 0, 0, 1},
        {"a degenerate face", square + "vt 0.5 0.5\nvt 1.5 0.5\nvt 1.0 0.5\nf 1/1 2/2 3/3\n", Closed::No, 0, 0, 0, 1},
        {"an outline that turns back on itself along a line",
         square + "v 0.5 0.5 0\nvt 1.1 0.1\nvt 5.9 0.1\nvt 0.9 0.1\nvt 0.9 0.9\nf 1/1 2/2 3/3 4/4 5/1\n", Closed::No, 0, 0, 0, 1},
        {"a vertex used twice", square + "vt 0.5 0.5\nvt 1.5 0.5\nvt 1.0 0.9\nf 1/1 2/2 1/3\n", Closed::No, 0, 0, 0, 1},
        {"negative and forward indices",
         "vt 0.5 0.2\nvt 1.5 0.2\nvt 1.5 0.8\nvt 0.5 0.8\nf 1/-4 2/-3 3/-2\nf 1/1 3/3 4/4\n" + square, Closed::No, 2, 4, 3, 0},
        {"a face that refers further down after one that does not",
         square + "vt 0.5 0.2\nvt 1.5 0.2\nvt 1.5 0.8\nvt 0.5 0.8\nf 1/1 2/2 3/3\nf 1/1 3/3 5/4\nv 0 1 0\n", Closed::No, 2, 4, 3, 0},
        {"indices counting back over the added lines",
         square + "v 0 0 1\nv 1 0 1\nv 0 1 1\nvt 0.5 0.2\nvt 1.5 0.2\nvt 1.5 0.8\nvt 0.1 0.1\nvt 0.2 0.1\nvt 0.2 0.2\n"
                  "f 1/1 2/2 3/3\nf -3/-3 -2/-2 -1/-1\nl -3/-3 -1/-1\np -2\n",
         Closed::No, 1, 2, 2, 0},
        {"an object after the added lines, indexed from the top",
         "o a\n" + square + "vt 0.5 0.2\nvt 1.5 0.2\nvt 1.5 0.8\nf 1/1 2/2 3/3\n"
                            "o b\nv 0 0 1\nv 1 0 1\nv 0 1 1\nvt 0.1 0.1\nvt 0.2 0.1\nvt 0.2 0.2\nvn 0 0 1\n"
                            "f 5/4/1 6/5/1 7/6/1\nl 5/4 6/5\np 7\n",
         Closed::No, 1, 2, 2, 0},
        {"a face whose neighbour has v lines of its own on the edge it is divided at",
         "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nv 0 1 0\nv 2 1 0\nv 2 2 0\nv 0 2 0\n"
         "vt 0.1 0.1\nvt 0.9 0.1\nvt 0.9 0.4\nvt 0.1 0.4\nvt 0.5 0.5\nvt 1.5 0.5\nvt 1.5 0.9\nvt 0.5 0.9\n"
         "f 1/1 2/2 3/3 4/4\nf 5/5 6/6 7/7 8/8\n",
         Closed::No, 1, 2, 3, 0},
        {"two faces of their own v lines divided at different points of one edge",
         "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nv 0 1 0\nv 2 1 0\nv 2 2 0\nv 0 2 0\n"
         "vt 0.6 0.1\nvt 1.2 0.1\nvt 1.2 0.4\nvt 0.6 0.4\nvt 0.5 0.5\nvt 1.5 0.5\nvt 1.5 0.9\nvt 0.5 0.9\n"
         "f 1/1 2/2 3/3 4/4\nf 5/5 6/6 7/7 8/8\n",
         Closed::No, 2, 4, 6, 0},
        {"a face over more tiles than the limit stays",
         square + "vt 0.5 0.5\nvt 40.5 0.5\nvt 40.5 40.5\nvt 0.5 40.5\nf 1/1 2/2 3/3 4/4\n", Closed::No, 0, 0, 0, 1},
        {"faces out of the tiles and untextured faces stay",
         square + "vt -3.5 0.5\nvt -2.5 0.5\nvt -3 0.9\nf 1/1 2/2 3/3\nf 1 2 3\n", Closed::No, 0, 0, 0, 0},
    };
}

TEST(Cut, DividesEachFaultCaseSoundly) {
    for (const CutCase& test : cutCases()) {
        SCOPED_TRACE(test.name);
        const CutOfText cut = cutText(test.mesh);
        EXPECT_EQ(cut.report.facesCut, test.facesCut);
        EXPECT_EQ(cut.report.pieces, test.pieces);
        EXPECT_EQ(cut.report.verticesAdded, test.verticesAdded);
        EXPECT_EQ(cut.report.facesLeftWhole, test.facesLeftWhole);
        expectASoundCut(test.mesh, cut, test.closed);
    }
}

// The added lines go just before the first face that uses them, so that a face refers only to
// lines above it, as in the source; an element after them that counts back over them gets the
// indices of the same lines, its other bytes as they were.
TEST(Cut, PutsAddedLinesAboveTheirFacesAndRenumbersWhatCountsBackOverThem) {
    const std::string mesh = square + "v 0 0 1\nv 1 0 1\nv 0 1 1\nvt 0.5 0.2\nvt 1.5 0.2\nvt 1.5 0.8\nvt 0.1 0.1\nvt 0.2 0.1\nvt 0.2 0.2\n"
                                      "f 1/1 2/2 3/3\n  f  -3/-3\t-2/-2 -1/-1 # -1 stays\r\nf 5/4 6/5 7/6\n";
    EXPECT_EQ(model::checkCut(mesh), "");
    TempDir folder;
    writeFile(folder.file("mesh.obj"), mesh);
    const Result<CutReport> cut = quorvane::cut(folder.file("mesh.obj"), folder.file("mesh.cut.obj"));
    ASSERT_TRUE(cut.ok()) << failuresText(cut.errors);
    // The crossings of the face's edges 1-2 and 3-1 with u = 1, each halfway.
    EXPECT_EQ(readFile(folder.file("mesh.cut.obj")),
              square + "v 0 0 1\nv 1 0 1\nv 0 1 1\nvt 0.5 0.2\nvt 1.5 0.2\nvt 1.5 0.8\nvt 0.1 0.1\nvt 0.2 0.1\nvt 0.2 0.2\n"
                       "v 0.5 0 0\nv 0.5 0.5 0\nvt 1.000000 0.200000\nvt 1.000000 0.500000\n"
                       "f 1/1 8/7 9/8\nf 8/7 2/2 3/3 9/8\n"
                       "  f  -5/-5\t-4/-4 -3/-3 # -1 stays\r\nf 5/4 6/5 7/6\n");
    // A face that cannot be read (the cut refuses an index past the last line only where it can
    // read the face) keeps naming no line, whichever way it counts; the model checks what each
    // index names.
    for (const char* unreadable : {"f 1/1 5/4 3/3 x\n", "f -9/-1 2/2 3/3 x\n", "f 1/1 2/2 3/3\nvt 0.5 0.5\nf 1/1 6/5 3/3 x\n"}) {
        SCOPED_TRACE(unreadable);
        EXPECT_EQ(model::checkCut(square + "vt 0.5 0.2\nvt 1.5 0.2\nvt 1.5 0.8\nf 1/1 2/2 3/3\n" + unreadable), "");
        EXPECT_EQ(model::checkCut(square + "vt 0.5 0.2\nvt 1.5 0.2\nvt 1.5 0.8\nf 1/1 2/2 5/3\nv 1 1 1\n" + unreadable), "");
    }
}

// Lines the writer copies whole, counted in runs, count as lines read one by one do: the last
// line end of the source is the one of the lines added after it, and a coordinate line without a
// number is no coordinate an index counts back over.
TEST(Cut, CountsTheLinesItCopiesWholeAsItCountsLinesReadOneByOne) {
    struct Case {
        const char* name;
        std::string mesh;
        std::string endOfCut;  // what the cut mesh ends with
    };
    const Case cases[] = {
        {"a face that refers down to lines with another line end",
         "f 1/1 2/2 3/3\nv 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nvt 0.5 0.2\r\nvt 1.5 0.2\r\nvt 1.5 0.8\r\n",
         "vt 1.5 0.8\r\nv 0.5 0 0\r\nv 0.5 0.5 0\r\nvt 1.000000 0.200000\r\nvt 1.000000 0.500000\r\n"},
        // Counting back 3 from the last face names "vt 0.5 0.2", above the two added lines.
        {"a coordinate line without a number between a cut face and one counting back over added lines",
         square + "vt 1.5 0.2\nvt 1.5 0.8\nvt 0.5 0.2\nf 1/3 2/1 3/2\nvt\nvt 0.1 0.1\nvt 0.2 0.1\nf 4/-3 3/-1 2/-2\n",
         "vt\nvt 0.1 0.1\nvt 0.2 0.1\nf 4/-5 3/-1 2/-2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model::checkCut(c.mesh), "");
        TempDir folder;
        writeFile(folder.file("mesh.obj"), c.mesh);
        const Result<CutReport> cut = quorvane::cut(folder.file("mesh.obj"), folder.file("mesh.cut.obj"));
        ASSERT_TRUE(cut.ok()) << failuresText(cut.errors);
        EXPECT_EQ(cut.value.facesCut, 1u);
        const std::string text = readFile(folder.file("mesh.cut.obj"));
        EXPECT_TRUE(text.ends_with(c.endOfCut)) << text;
    }
}

TEST(Cut, PutsACrossingExactlyOnItsLineAndLeavesUntouchedFacesAsTheyAre) {
    const std::string mesh = readFile(std::string(QUORVANE_EXAMPLES) + "/crossing/output.obj");
    const CutOfText cut = cutText(mesh);
    expectASoundCut(mesh, cut, Closed::No);
    EXPECT_EQ(cut.report.facesCut, 1u);
    // The two faces within their tiles keep their lines; the crossing is at exactly u = 1.
    EXPECT_NE(cut.text.find("f 1/1/1 2/2/1 3/3/1 4/4/1\n"), std::string::npos);
    EXPECT_NE(cut.text.find("f 5/5/1 7/6/1 8/7/1 6/8/1\n"), std::string::npos);
    EXPECT_NE(cut.text.find("vt 1.000000 0.100000\n"), std::string::npos);
    EXPECT_NE(cut.text.find("vt 1.000000 0.900000\n"), std::string::npos);
    EXPECT_NE(cut.text.find("v 1.125 0 0\n"), std::string::npos);
}

// A closed box whose six faces' coordinates share their edges as a net does, moved so that the
// net straddles tile lines: every edge must stay shared by two faces.
TEST(Cut, KeepsAClosedBoxClosedWhereverItsNetLies) {
    for (const auto& [moveU, moveV, scale] : std::vector<std::array<double, 3>>{
             {0.1, 0.1, 0.3}, {0.55, 0.3, 0.3}, {0.2, 0.7, 0.45}, {3.9, 2.9, 0.07}, {0.05, 0.05, 0.9}}) {
        SCOPED_TRACE(std::to_string(moveU) + " " + std::to_string(moveV) + " " + std::to_string(scale));
        const std::string mesh = closedBox(moveU, moveV, scale);
        const CutOfText cut = cutText(mesh);
        expectASoundCut(mesh, cut, Closed::ByIndex);
        const std::string ownVertices = withOwnVertices(mesh);
        expectASoundCut(ownVertices, cutText(ownVertices), Closed::ByPosition);
    }
}

// Random grids of quads and triangles with seams (coordinates not shared between neighbours),
// normals, and a random affine map into texture space that spreads them over several tiles.
TEST(Cut, KeepsEveryPropertyOnRandomGrids) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string mesh = randomGrid(seed);
        const CutOfText cut = cutText(mesh);
        EXPECT_EQ(cut.report.facesLeftWhole, 0u);
        expectASoundCut(mesh, cut, Closed::No);
        const std::string ownVertices = withOwnVertices(mesh);
        expectASoundCut(ownVertices, cutText(ownVertices), Closed::No);
    }
}

#if defined(QUORVANE_ASSIMP_MODELS)
// Real meshes of other exporters, spread over tile lines: textured ones by their coordinates,
// closed untextured boxes by a projection.
TEST(Cut, KeepsEveryPropertyOnAssimpsTestModelsOverTileLines) {
    for (const char* name : {"regr01.obj", "spider.obj"}) {
        SCOPED_TRACE(name);
        const std::string moved = spreadOverTileLines(assimpModel(name));
        const CutOfText cut = cutText(moved);
        EXPECT_GT(cut.report.facesCut, 0u);
        expectASoundCut(moved, cut, Closed::No);
    }
    for (const char* name : {"box.obj", "cube_usemtl.obj", "cube_mtllib_after_g.obj"}) {
        SCOPED_TRACE(name);
        const std::string textured = projectedOverTileLines(assimpModel(name));
        const CutOfText cut = cutText(textured);
        EXPECT_GT(cut.report.facesCut, 0u);
        expectASoundCut(textured, cut, Closed::ByIndex);
        const std::string ownVertices = withOwnVertices(textured);
        expectASoundCut(ownVertices, cutText(ownVertices), Closed::ByPosition);
    }
}
#endif

// A split of the cut mesh: each per-tile mesh holds faces of its own tile alone, the source is
// as it was, events and failures name it, and the cut mesh's folder is gone.
TEST(SplitAfterTheCut, WritesTileMeshesWhoseFacesLieInTheirTiles) {
    TempDir folder;
    const std::string source = folder.file("output.obj");
    const std::string mesh = closedBox(0.55, 0.3, 0.3);
    writeFile(source, mesh);
    SplitOptions options;
    options.mode = Mode::Meshes;
    options.cutFirst = CutOptions{};
    std::vector<std::string> opened;
    options.observer = [&](const Event& event) {
        if (event.kind == Event::Kind::SourceOpened) opened.push_back(event.path);
    };
    const Result<Plan> result = split(source, folder.prefix(), options);
    ASSERT_TRUE(result.ok()) << failuresText(result.errors);
    EXPECT_EQ(readFile(source), mesh);
    EXPECT_EQ(opened, std::vector<std::string>{source});
    std::vector<std::string> expectedEntries{"output.obj"};
    ASSERT_GT(result.value.files.size(), 1u);
    std::size_t faces = 0;
    for (const TileFile& file : result.value.files) {
        expectedEntries.push_back(std::filesystem::path(file.path).filename().string());
        for (const ReadFace& face : facesOf(readObj(file.path))) {
            ++faces;
            for (const Point2& uv : face.uvs) {
                EXPECT_GE(uv[0], file.tile.u) << file.path;
                EXPECT_LE(uv[0], file.tile.u + 1) << file.path;
                EXPECT_GE(uv[1], file.tile.v) << file.path;
                EXPECT_LE(uv[1], file.tile.v + 1) << file.path;
            }
        }
    }
    EXPECT_GT(faces, 6u);  // the box's faces, cut
    std::sort(expectedEntries.begin(), expectedEntries.end());
    std::vector<std::string> entries = listFolder(folder.path());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, expectedEntries);
}

// A source named as its own tile's file is refused as that file, with or without the cut, and
// stays as it was; a source that cannot be read is named in the failure.
// The limit on the tiles a face may be cut over holds for a split and a one-file format that cut
// first, and what the cut left whole comes back with the result, and from the tool on standard
// error: such faces span tiles in the files still.
TEST(SplitAfterTheCut, KeepsTheLimitOnTilesAndSaysWhatTheCutLeftWhole) {
    TempDir folder;
    const std::string source = folder.file("mesh.obj");
    writeFile(source, square + "vt 0.5 0.5\nvt 3.5 0.5\nvt 3.5 2.5\nvt 0.5 2.5\nf 1/1 2/2 3/3 4/4\n");  // 4 x 3 tiles
    for (const auto& [limit, overLimit, files] : std::vector<std::tuple<std::uint64_t, std::uint64_t, std::size_t>>{
             {11, 1, 1}, {12, 0, 12}}) {
        SCOPED_TRACE(limit);
        SplitOptions options;
        options.mode = Mode::Meshes;
        options.cutFirst = CutOptions{.maxTiles = limit};
        const Result<Plan> planned = plan(source, folder.prefix(), options);
        ASSERT_TRUE(planned.ok()) << failuresText(planned.errors);
        EXPECT_EQ(planned.value.files.size(), files);
        EXPECT_EQ(planned.value.cut.facesOverLimit, overLimit);
        EXPECT_EQ(planned.value.cut.facesLeftWhole, overLimit);
        AssetOptions assetOptions;
        assetOptions.cutFirst = CutOptions{.maxTiles = limit};
        const Result<AssetReport> asset = planAsset(source, folder.prefix(), assetOptions);
        ASSERT_TRUE(asset.ok()) << failuresText(asset.errors);
        EXPECT_EQ(asset.value.parts.size(), files);
        EXPECT_EQ(asset.value.cut.facesOverLimit, overLimit);
    }
    const ChildRun run = runTool({"split", source, "--cut", "--max-cut-tiles", "11", "--out", folder.file("out")});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "quorvane: " + source + ": 1 faces span tiles still: the cut left them whole (not convex, "
                          "degenerate or naming a missing line; 1 of them over more than 11 tiles, see --max-cut-tiles)\n");
    const ChildRun glb = runTool({"split", source, "--cut", "--format", "glb", "--max-cut-tiles", "11", "--out", folder.file("out")});
    EXPECT_EQ(glb.exitCode, 0) << glb.errors;
    EXPECT_NE(glb.errors.find("1 faces span tiles still"), std::string::npos) << glb.errors;
}

TEST(SplitAfterTheCut, NeverWritesOverTheSource) {
    TempDir folder;
    const std::string source = folder.file("tile_1001.obj");
    const std::string mesh = square + "vt 0.5 0.2\nvt 1.5 0.2\nvt 1.5 0.8\nvt 0.2 0.2\nvt 0.4 0.2\nvt 0.4 0.4\n"
                                      "f 1/1 2/2 3/3\nf 1/4 2/5 3/6\n";
    writeFile(source, mesh);
    SplitOptions options;
    options.cutFirst = CutOptions{};
    const Result<Plan> result = split(source, folder.prefix(), options);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.errors.front().cause, Errc::tileNameIsSource);
    EXPECT_EQ(readFile(source), mesh);
    EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"tile_1001.obj"});

    const Result<Plan> missing = split(folder.file("missing.obj"), folder.prefix(), options);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.errors.front().path, folder.file("missing.obj"));
    EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"tile_1001.obj"});
}

// Source names as long as a run without the cut takes them, with tile files named after the
// source or not, or one file named after it: the cut first takes them too, and leaves nothing but
// the source and the files it says it made. The cut mesh's temporary name fits wherever the
// outputs' names do.
TEST(SplitAfterTheCut, TakesEverySourceNameThatARunWithoutTheCutTakes) {
    const std::string mesh = square + "vt 0.5 0.2\nvt 1.5 0.2\nvt 1.5 0.8\nf 1/1 2/2 3/3\n";
    enum class Run { TileFiles, TileFilesNamedAfterTheSource, OneFile };
    struct Ran {
        std::string failures;
        std::vector<std::string> made;  // the names of the files made
    };
    const auto run = [](Run kind, const std::string& source, const std::string& prefix, bool cutFirst) {
        Ran ran;
        if (kind == Run::OneFile) {
            AssetOptions options;
            options.format = AssetFormat::Usda;
            if (cutFirst) options.cutFirst = CutOptions{};
            const Result<AssetReport> result = writeAsset(source, prefix, options);
            ran.failures = failuresText(result.errors);
            for (const std::string& file : result.value.files) ran.made.push_back(file.substr(prefix.size()));
            return ran;
        }
        SplitOptions options;
        options.mode = Mode::Meshes;
        if (cutFirst) options.cutFirst = CutOptions{};
        if (kind == Run::TileFilesNamedAfterTheSource) options.names = TileNames::fromTemplate("<name>_<UDIM>.obj");
        const Result<Plan> result = split(source, prefix, options);
        ran.failures = failuresText(result.errors);
        for (const std::string& file : writtenFiles(result.value)) ran.made.push_back(file.substr(prefix.size()));
        return ran;
    };
    for (const std::size_t spare : {0, 1, 5, 15, 21, 22, 43, 60}) {
        for (const Run kind : {Run::TileFiles, Run::TileFilesNamedAfterTheSource, Run::OneFile}) {
            TempDir folder;
            const std::string name = std::string(longestNameIn(folder) - spare - 4, 'n') + ".obj";
            SCOPED_TRACE(std::to_string(name.size()) + " bytes, run " + std::to_string(static_cast<int>(kind)));
            writeFile(folder.file(name), mesh);
            const Ran without = run(kind, folder.file(name), folder.prefix(), false);
            if (kind == Run::TileFiles) {
                EXPECT_EQ(without.failures, "");  // "tile_1001.obj" fits whatever the name
            }
            if (!without.failures.empty()) continue;  // an output's name too long: nothing to match
            for (const std::string& file : without.made) std::filesystem::remove(folder.file(file));
            const Ran with = run(kind, folder.file(name), folder.prefix(), true);
            EXPECT_EQ(with.failures, "");
            ASSERT_FALSE(with.made.empty());
            std::vector<std::string> expected = with.made;
            expected.push_back(name);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(listFolder(folder.path()), expected);
        }
    }
}

#if !defined(_WIN32)
// A full disk while the cut mesh is written, played by a file-size limit, for tile files and for
// one file: the failure is writing the cut mesh, named at its temporary place in the output folder
// and marked as the cut mesh, not the source's; nothing stays.
TEST(SplitAfterTheCut, AFailureOfTheCutMeshNamesTheCutMesh) {
    TempDir folder;
    std::string mesh = square + "vt 0.5 0.2\nvt 1.5 0.2\nvt 1.5 0.8\n";
    for (int i = 0; i < 1000; ++i) mesh += "f 1/1 2/2 3/3\n";  // a cut mesh far beyond the limit
    writeFile(folder.file("mesh.obj"), mesh);
    const std::string out = folder.file("out");
    std::filesystem::create_directory(out);
    for (const bool oneFile : {false, true}) {
        SCOPED_TRACE(oneFile ? "one file" : "tile files");
        const ChildRun run = runInChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4096, 4096};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 4;
            AssetOptions assetOptions;
            assetOptions.format = AssetFormat::Glb;
            assetOptions.cutFirst = CutOptions{};
            SplitOptions options;
            options.cutFirst = CutOptions{};
            const std::vector<Error> errors = oneFile ? writeAsset(folder.file("mesh.obj"), out + "/", assetOptions).errors
                                                      : split(folder.file("mesh.obj"), out + "/", options).errors;
            for (const Error& error : errors) {
                std::printf("step %d, cut mesh %d, %s: %d\n", static_cast<int>(error.step), error.cutMesh ? 1 : 0,
                            error.path.c_str(), error.cause.value());
            }
            return 0;
        });
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const std::string start = "step " + std::to_string(static_cast<int>(Error::Step::WriteOutput)) + ", cut mesh 1, " + out +
                                  "/mesh.obj.cut-";
        const std::string end = ": " + std::to_string(EFBIG) + "\n";
        ASSERT_EQ(run.output.size(), start.size() + 16 + end.size()) << run.output;
        EXPECT_EQ(run.output.substr(0, start.size()), start) << run.output;
        EXPECT_EQ(run.output.substr(start.size() + 16), end) << run.output;
        EXPECT_EQ(run.output.find_first_not_of("0123456789abcdef", start.size()), start.size() + 16) << run.output;
        EXPECT_EQ(listFolder(out), std::vector<std::string>{});
        EXPECT_EQ(readFile(folder.file("mesh.obj")), mesh);
    }
}
#endif

// A source that cannot be opened, in a folder that is there or not (where its files would go), is
// the failure's file with the cut first too, for tile files and for one file; nothing is written.
TEST(SplitAfterTheCut, AFailureToOpenTheSourceNamesTheSource) {
    TempDir folder;
    SplitOptions options;
    options.cutFirst = CutOptions{};
    AssetOptions assetOptions;
    assetOptions.format = AssetFormat::Usda;
    assetOptions.cutFirst = CutOptions{};
    for (const std::string& prefix : {folder.prefix(), folder.file("missing/")}) {
        const std::string source = prefix + "mesh.obj";
        SCOPED_TRACE(source);
        for (const std::vector<Error>& errors : {split(source, prefix, options).errors,
                                                 writeAsset(source, prefix, assetOptions).errors}) {
            ASSERT_EQ(errors.size(), 1u) << failuresText(errors);
            EXPECT_EQ(errors.front().step, Error::Step::OpenSource);
            EXPECT_EQ(errors.front().path, source);
            EXPECT_FALSE(errors.front().cutMesh);
        }
        EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{});
    }
}

// A face whose line is longer than the reader holds whole (it comes in pieces): a polygon of
// 8,000 corners round a tile corner, cut in four.
TEST(Cut, CutsAFaceWhoseLineComesInPieces) {
    std::ostringstream mesh;
    mesh.precision(9);
    constexpr int corners = 8000;
    for (int k = 0; k < corners; ++k) {
        const double angle = 2.0 * 3.14159265358979 * (k + 0.5) / corners;
        mesh << "v " << std::cos(angle) << " " << std::sin(angle) << " 0\nvt " << 1.0 + 0.5 * std::cos(angle) << " "
             << 1.0 + 0.5 * std::sin(angle) << "\n";
    }
    mesh << "f";
    for (int k = 1; k <= corners; ++k) mesh << " " << k << "/" << k;
    mesh << "\n";
    ASSERT_GT(mesh.str().size() - mesh.str().rfind("\nf ") - 1, std::size_t{64 * 1024});
    EXPECT_EQ(model::checkCut(mesh.str()), "");
    TempDir folder;
    writeFile(folder.file("mesh.obj"), mesh.str());
    const Result<CutReport> cut = quorvane::cut(folder.file("mesh.obj"), folder.file("mesh.cut.obj"));
    ASSERT_TRUE(cut.ok()) << failuresText(cut.errors);
    EXPECT_EQ(cut.value.facesCut, 1u);
    EXPECT_EQ(cut.value.pieces, 4u);
    EXPECT_EQ(cut.value.verticesAdded, 5u);  // four on the rim, one at the tile corner
}

// An index past the last line of its kind would name a line the cut adds: refused, naming the
// line, and nothing is written.
TEST(Cut, RefusesAnIndexPastTheLastLineOfItsKind) {
    for (const auto& [mesh, line, of] : std::vector<std::tuple<std::string, std::uint64_t, ElementProblem::Of>>{
             {square + "vt 0.5 0.2\nvt 1.5 0.2\nvt 1.5 0.8\nf 1/1 2/2 3/3\nf 1/1 2/2 3/4\n", 9, ElementProblem::Of::TextureCoordinate},
             {square + "vt 0.5 0.2\nvt 1.5 0.2\nvt 1.5 0.8\nf 1/1 2/2 3/3\np 5\n", 9, ElementProblem::Of::Vertex},
             {square + "vt 0.5 0.2\nvn 0 0 1\nf 1/1/2 2/1/1 3/1/1\n", 7, ElementProblem::Of::Normal}}) {
        SCOPED_TRACE(mesh);
        TempDir folder;
        writeFile(folder.file("mesh.obj"), mesh);
        const Result<CutReport> cut = quorvane::cut(folder.file("mesh.obj"), folder.file("mesh.cut.obj"));
        ASSERT_FALSE(cut.ok());
        EXPECT_EQ(cut.errors.front().cause, Errc::indexPastLast);
        EXPECT_EQ(cut.errors.front().line, line);
        EXPECT_EQ(cut.errors.front().problem.of, of);
        EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"mesh.obj"});
    }
}

// A face over more tiles than the limit is left whole and counted, from 100 bytes that would
// otherwise give as many pieces; at or under the limit it is cut.
TEST(Cut, LeavesWholeAFaceOverMoreTilesThanTheLimit) {
    const std::string mesh = square + "vt 0.5 0.5\nvt 3.5 0.5\nvt 3.5 2.5\nvt 0.5 2.5\nf 1/1 2/2 3/3 4/4\n";  // 4 x 3 tiles
    TempDir folder;
    writeFile(folder.file("mesh.obj"), mesh);
    for (const auto& [limit, pieces, overLimit] : std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>>{
             {11, 0, 1}, {12, 12, 0}, {0, 12, 0}}) {
        SCOPED_TRACE(limit);
        CutOptions options;
        options.maxTiles = limit;
        const Result<CutReport> cut = quorvane::cut(folder.file("mesh.obj"), folder.file("mesh.cut.obj"), options);
        ASSERT_TRUE(cut.ok()) << failuresText(cut.errors);
        EXPECT_EQ(cut.value.pieces, pieces);
        EXPECT_EQ(cut.value.facesOverLimit, overLimit);
        EXPECT_EQ(cut.value.facesLeftWhole, overLimit);
    }
}

// A face beside a divided edge whose coordinates there are not numbers gets the corner with its
// nearer end's coordinate: no "nan" line is written, and no such value upsets which other points
// are one.
TEST(Cut, GivesANewCornerBetweenCoordinatesThatAreNoNumbersItsNearerEnds) {
    const std::string mesh = square + "v 0 -1 0\nvt 0.5 0.5\nvt 1.5 0.5\nvt 1.0 0.9\nvt nan 0.5\nvt 0.9 0.5\nvt 0.75 0.4\n"
                                      "f 1/1 2/2 3/3\nf 2/5 1/4 5/6\n";
    EXPECT_EQ(model::checkCut(mesh), "");
    TempDir folder;
    writeFile(folder.file("mesh.obj"), mesh);
    const Result<CutReport> cut = quorvane::cut(folder.file("mesh.obj"), folder.file("mesh.cut.obj"));
    ASSERT_TRUE(cut.ok()) << failuresText(cut.errors);
    EXPECT_EQ(cut.value.facesWidened, 1u);
    EXPECT_EQ(cut.value.coordinatesAdded, 1u);  // the cut face's crossing; the widened face takes vt 5
    const std::string text = readFile(folder.file("mesh.cut.obj"));
    EXPECT_EQ(text.find("nan", text.find("vt 0.75 0.4")), std::string::npos) << text;
    // The edge 2-1 divided halfway at the new v 6: the nearer end is v 2's corner, with vt 5.
    EXPECT_NE(text.find("f 2/5 6/5 1/4 5/6\n"), std::string::npos) << text;
}

// Edges of other v lines between the same two positions share their points while there are no
// more of them together than the limit on tiles; past it each keeps its own, and the report says
// so (a file of many faces stacked at one place would otherwise give each every other's points).
TEST(Cut, SharesPointsAtOnePlaceUpToTheLimit) {
    const std::string mesh = "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nv 0 1 0\nv 2 1 0\nv 2 2 0\nv 0 2 0\n"
                             "vt 0.6 0.1\nvt 2.2 0.1\nvt 2.2 0.4\nvt 0.6 0.4\nvt 0.5 0.5\nvt 2.5 0.5\nvt 2.5 0.9\nvt 0.5 0.9\n"
                             "f 1/1 2/2 3/3 4/4\nf 5/5 6/6 7/7 8/8\n";  // each over 3 tiles, 2 points each on the edge y = 1
    TempDir folder;
    writeFile(folder.file("mesh.obj"), mesh);
    for (const auto& [limit, notShared, vertices] : std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>>{
             {4, 0, 12}, {3, 1, 8}}) {
        SCOPED_TRACE(limit);
        CutOptions options;
        options.maxTiles = limit;
        const Result<CutReport> cut = quorvane::cut(folder.file("mesh.obj"), folder.file("mesh.cut.obj"), options);
        ASSERT_TRUE(cut.ok()) << failuresText(cut.errors);
        EXPECT_EQ(cut.value.facesCut, 2u);
        EXPECT_EQ(cut.value.placesNotShared, notShared);
        // Each face: 2 points on y = 0 or y = 2, and on y = 1 its own 2, or all 4.
        EXPECT_EQ(cut.value.verticesAdded, vertices);
    }
}

TEST(Cut, RefusesToWriteOverItsSource) {
    TempDir folder;
    const std::string source = folder.file("mesh.obj");
    const std::string mesh = square + "vt 0.5 0.2\nvt 1.5 0.2\nvt 1.5 0.8\nf 1/1 2/2 3/3\n";
    writeFile(source, mesh);
    const Result<CutReport> cut = quorvane::cut(source, folder.path() + "/./mesh.obj");
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.errors.front().cause, Errc::outputIsSource);
    EXPECT_EQ(readFile(source), mesh);
    EXPECT_EQ(defaultCutPath("/a/b/Mesh.OBJ"), "/a/b/Mesh.cut.obj");
    EXPECT_EQ(defaultCutPath("mesh"), "mesh.cut.obj");
}

}  // namespace
}  // namespace quorvane::test
