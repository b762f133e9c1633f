// Per-tile meshes that hold only their faces: golden files beside their sources, the same files
// for every block length the text arrives in, every element read back with tinyobjloader
// exactly once with its positions, normals and coordinates (on the fixtures, generated meshes and
// assimp's test models, with and without the offset), the placement rules, and the meshes that
// are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "faces/face_scan.h"
#include "obj/corner_text.h"
#include "host/host_messages.h"
#include "split/tile_meshes.h"
#include "golden_files.h"
#include "obj_reader.h"
#include "test_support.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = fs::path(QUORVANE_FIXTURES).parent_path() / "fixtures_own_faces";

SplitOptions tileMeshes(TileNaming naming = TileNaming::Udim, bool offset = false) {
    SplitOptions options = named(naming);
    options.mode = Mode::Meshes;
    options.form.offset = offset;
    return options;
}

std::vector<std::string> fixtureNames() { return fixtureNamesIn(fixtures); }

class TileMeshesGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(TileMeshesGolden, WritesTheExpectedTileFilesByteForByte) { expectTheGoldenFiles(fixtures / GetParam(), tileMeshes()); }

INSTANTIATE_TEST_SUITE_P(Fixtures, TileMeshesGolden, ::testing::ValuesIn(fixtureNames()),
                         [](const auto& fixture) { return fixture.param; });

TEST(TileMeshes, GivesTheSameFilesForEveryBlockLength) {
    for (const std::string& name : fixtureNames()) {
        SCOPED_TRACE(name);
        const std::string text = readFile((fixtures / name / "output.obj").string());
        TempDir whole;
        const TileMeshesOfText expected = tileMeshesInBlocks(text, text.size(), whole.path());
        ASSERT_EQ(expected.problem, "");
        ASSERT_FALSE(expected.files.empty());
        for (std::size_t blockSize = 1; blockSize < text.size(); ++blockSize) {
            TempDir folder;
            const TileMeshesOfText inBlocks = tileMeshesInBlocks(text, blockSize, folder.path());
            ASSERT_EQ(inBlocks.problem, "") << "blocks of " << blockSize;
            ASSERT_EQ(inBlocks.files, expected.files) << "blocks of " << blockSize;
        }
    }
}

// A corner as tinyobjloader reads it: position, normal and coordinate, the last two perhaps absent.
struct Corner {
    std::array<float, 3> position{};
    std::array<float, 3> normal{};
    bool hasNormal = false;
    std::array<double, 2> uv{};
    std::array<double, 2> uvMagnitude{};  // of the value in the file and of the tile added to it
    bool hasUv = false;
};
struct Element {
    char kind = 'f';  // 'f', 'l' or 'p'
    std::vector<Corner> corners;
};

Corner cornerOf(const tinyobj::attrib_t& attrib, const tinyobj::index_t& index, Tile movedBy) {
    Corner corner;
    for (std::size_t k = 0; k < 3; ++k) {
        corner.position[k] = attrib.vertices[3 * static_cast<std::size_t>(index.vertex_index) + k];
    }
    if (index.normal_index >= 0) {
        corner.hasNormal = true;
        for (std::size_t k = 0; k < 3; ++k) {
            corner.normal[k] = attrib.normals[3 * static_cast<std::size_t>(index.normal_index) + k];
        }
    }
    if (index.texcoord_index >= 0) {
        corner.hasUv = true;
        const auto at = 2 * static_cast<std::size_t>(index.texcoord_index);
        const double u = attrib.texcoords[at];
        const double v = attrib.texcoords[at + 1];
        corner.uv = {u + movedBy.u, v + movedBy.v};
        corner.uvMagnitude = {std::fabs(u) + std::abs(movedBy.u), std::fabs(v) + std::abs(movedBy.v)};
    }
    return corner;
}

// Every face, line and point of an OBJ file, coordinates moved back by movedBy.
std::vector<Element> elementsOf(const std::string& path, Tile movedBy = {0, 0}) {
    const tinyobj::ObjReader reader = readObj(path);
    const tinyobj::attrib_t& attrib = reader.GetAttrib();
    std::vector<Element> elements;
    const auto collect = [&](char kind, const std::vector<tinyobj::index_t>& indices,
                             const std::vector<unsigned int>& sizes) {
        std::size_t at = 0;
        for (const unsigned int size : sizes) {
            Element element{kind, {}};
            for (unsigned int k = 0; k < size; ++k) element.corners.push_back(cornerOf(attrib, indices[at++], movedBy));
            elements.push_back(std::move(element));
        }
    };
    for (const tinyobj::shape_t& shape : reader.GetShapes()) {
        std::vector<unsigned int> faceSizes(shape.mesh.num_face_vertices.begin(), shape.mesh.num_face_vertices.end());
        collect('f', shape.mesh.indices, faceSizes);
        std::vector<unsigned int> lineSizes(shape.lines.num_line_vertices.begin(), shape.lines.num_line_vertices.end());
        collect('l', shape.lines.indices, lineSizes);
        collect('p', shape.points.indices, std::vector<unsigned int>(shape.points.indices.size(), 1));
    }
    return elements;
}

// Orders elements by what is exact (kind, positions, normals), then by their coordinates.
bool before(const Element& a, const Element& b) {
    const auto key = [](const Element& e) {
        std::vector<float> exact{static_cast<float>(e.kind), static_cast<float>(e.corners.size())};
        for (const Corner& c : e.corners) {
            exact.insert(exact.end(), c.position.begin(), c.position.end());
            exact.insert(exact.end(), c.normal.begin(), c.normal.end());
        }
        return exact;
    };
    const auto uvs = [](const Element& e) {
        std::vector<double> values;
        for (const Corner& c : e.corners) values.insert(values.end(), c.uv.begin(), c.uv.end());
        return values;
    };
    const auto ka = key(a);
    const auto kb = key(b);
    return ka != kb ? ka < kb : uvs(a) < uvs(b);
}

// Equal but for the rounding of a coordinate printed with six decimals, and of reading it back
// as a float (a face reaching far out of its tile moves a corner far from 0, where floats are
// coarser).
std::string differenceBetween(const Element& a, const Element& b) {
    if (a.kind != b.kind || a.corners.size() != b.corners.size()) return "kind or corner count";
    for (std::size_t k = 0; k < a.corners.size(); ++k) {
        const Corner& x = a.corners[k];
        const Corner& y = b.corners[k];
        if (x.position != y.position) return "position of corner " + std::to_string(k);
        if (x.hasNormal != y.hasNormal || x.normal != y.normal) return "normal of corner " + std::to_string(k);
        if (x.hasUv != y.hasUv) return "coordinate presence of corner " + std::to_string(k);
        for (std::size_t axis = 0; axis < 2; ++axis) {
            const double tolerance = 1e-6 + 2.4e-7 * std::max(std::fabs(x.uv[axis]), y.uvMagnitude[axis]);
            if (std::fabs(x.uv[axis] - y.uv[axis]) > tolerance) {
                return "coordinate of corner " + std::to_string(k) + ": " + std::to_string(x.uv[axis]) + " against " +
                       std::to_string(y.uv[axis]);
            }
        }
    }
    return "";
}

// Splits source into per-tile meshes in folder and checks that their elements, read back, are
// the source's, each exactly once. Every source given has textured faces in tiles: a split that
// writes nothing fails here.
void expectTheSourcesElementsOnce(const std::string& source, const TempDir& folder, bool offset) {
    const Result<Plan> result = split(source, folder.prefix(), tileMeshes(TileNaming::UvIndex, offset));
    ASSERT_EQ(failuresText(result.errors), "");
    const std::vector<std::string> written = writtenFiles(result.value);
    ASSERT_FALSE(written.empty()) << "no tile file written";
    std::vector<Element> fromTiles;
    for (const std::string& path : written) {
        Tile tile;  // what lies in no tile is not moved
        if (fs::path(path).filename() != "tile_none.obj") {
            ASSERT_EQ(std::sscanf(fs::path(path).filename().string().c_str(), "tile_u%d_v%d.obj", &tile.u, &tile.v), 2);
        }
        const std::vector<Element> elements = elementsOf(path, offset ? tile : Tile{0, 0});
        fromTiles.insert(fromTiles.end(), elements.begin(), elements.end());
    }
    std::vector<Element> fromSource = elementsOf(source);
    std::sort(fromSource.begin(), fromSource.end(), before);
    std::sort(fromTiles.begin(), fromTiles.end(), before);
    ASSERT_EQ(fromTiles.size(), fromSource.size());
    for (std::size_t i = 0; i < fromSource.size(); ++i) {
        ASSERT_EQ(differenceBetween(fromSource[i], fromTiles[i]), "") << "element " << i << " in sorted order";
    }
}

// A mesh of quads scattered over a few tiles, some across tile lines, with normals, groups,
// relative and forward indices, and untextured faces, lines and points.
std::string generatedMesh(unsigned seed) {
    std::mt19937 random(seed);
    const auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    std::string text = "mtllib generated.mtl\n";
    std::size_t vertices = 0;
    std::size_t coordinates = 0;
    char line[256];
    for (int quad = 0; quad < 60; ++quad) {
        if (quad % 7 == 0) text += (quad % 14 == 0 ? "o part" : "g group") + std::to_string(quad) + "\n";
        const double u = uniform(0.0, 3.0);
        const double v = uniform(0.0, 2.0);
        const double size = uniform(0.05, 0.5);
        if (random() % 3 == 0) {  // a vertex no element uses, so that vertices and coordinates count apart
            text += "v 9 9 9\n";
            ++vertices;
        }
        for (int k = 0; k < 4; ++k) {
            std::snprintf(line, sizeof line, "v %d %d %d\n", quad, k, static_cast<int>(random() % 5));
            text += line;
            std::snprintf(line, sizeof line, "vt %.6f %.6f\n", u + size * (k == 1 || k == 2), v + size * (k >= 2));
            text += line;
        }
        vertices += 4;
        coordinates += 4;
        text += "vn 0 0 " + std::to_string(quad % 2 ? 1 : -1) + "\n";
        switch (random() % 5) {
        case 0:  // relative indices
            text += "f -4/-4/-1 -3/-3/-1 -2/-2/-1 -1/-1/-1\n";
            break;
        case 1:  // untextured, and a line and a point
            std::snprintf(line, sizeof line, "f %zu %zu %zu\nl %zu %zu\np %zu\n", vertices - 3, vertices - 2, vertices - 1,
                          vertices - 3, vertices, vertices);
            text += line;
            break;
        default:
            std::snprintf(line, sizeof line, "usemtl m%d\nf %zu/%zu/%d %zu/%zu/%d %zu/%zu/%d\n", quad % 3, vertices - 3,
                          coordinates - 3, quad + 1, vertices - 2, coordinates - 2, quad + 1, vertices - 1,
                          coordinates - 1, quad + 1);
            text += line;
        }
    }
    text += "f 1/1 2/2 " + std::to_string(vertices) + "/" + std::to_string(coordinates) + "\n";  // far apart
    return text;
}

TEST(TileMeshes, HoldEverySourceElementExactlyOnceWithItsValues) {
    std::vector<std::string> sources;
    for (const std::string& name : fixtureNames()) sources.push_back((fixtures / name / "output.obj").string());
    TempDir generated;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const std::string path = generated.file("generated" + std::to_string(seed) + ".obj");
        writeFile(path, generatedMesh(seed));
        sources.push_back(path);
    }
    for (const std::string& source : sources) {
        for (const bool offset : {false, true}) {
            SCOPED_TRACE(source + (offset ? ", offset" : ""));
            TempDir folder;
            expectTheSourcesElementsOnce(source, folder, offset);
        }
    }
}

#if defined(QUORVANE_ASSIMP_MODELS)
// Real OBJ files of other exporters. Broken ones are refused; the rest hold their elements.
TEST(TileMeshes, HoldTheElementsOfAssimpsTestModels) {
    std::set<std::string> split;
    for (const auto& entry : fs::recursive_directory_iterator(QUORVANE_ASSIMP_MODELS)) {
        if (entry.path().extension() != ".obj") continue;
        SCOPED_TRACE(entry.path().string());
        TempDir planned;
        const Result<Plan> plan = quorvane::plan(entry.path().string(), planned.prefix(), tileMeshes());
        if (!plan.ok() || plan.value.files.empty()) continue;
        TempDir folder;
        expectTheSourcesElementsOnce(entry.path().string(), folder, true);
        split.insert(entry.path().filename().string());
    }
    // Every model with an element, textured or not (what lies in no tile has its own file); the
    // rest are broken, or hold no element.
    EXPECT_EQ(split, (std::set<std::string>{"WusonOBJ.obj", "box.obj", "box_longline.obj", "box_mat_with_spaces.obj",
                                            "box_without_lineending.obj", "concave_polygon.obj", "cube_mtllib_after_g.obj",
                                            "cube_usemtl.obj", "cube_with_vertexcolors.obj", "cube_with_vertexcolors_uni.obj",
                                            "empty_mat.obj", "multiple_spaces.obj", "number_formats.obj", "regr01.obj",
                                            "regr_3429812.obj", "space_in_material_name.obj", "spider.obj", "testline.obj",
                                            "testmixed.obj", "testpoints.obj"}));
}
#endif

// Where elements that are no face of a tile go, and which group lines a tile keeps.
TEST(TileMeshes, PlaceUntexturedElementsAndGroupLinesAsDocumented) {
    const std::string source =
        "g empty\n"          // no element anywhere: every file
        "o first\n"          // only a face of tile 1002 follows
        "v 0 0 0\nv 1 0 0\nv 1 1 0\n"
        "vt 1.2 0.2\nvt 1.8 0.2\nvt 1.8 0.8\nvt 0.2 5.2\nvt 0.8 5.2\nvt 0.8 5.8\nvt -3 0\n"
        "f 1/1 2/2 3/3\n"
        "o second\n"         // 1051's face, an untextured face, and a face outside the tiles
        "f 1/4 2/5 3/6 # a comment after corners is not kept\n"
        "g inner\n"
        "f 1 2 3\n"
        "f 1/7 2/7 3/7\n";
    TempDir folder;
    writeFile(folder.file("output.obj"), source);
    const Split split = splitFolder(folder, tileMeshes());
    ASSERT_EQ(failuresText(split.result.errors), "");
    EXPECT_EQ(listFolder(folder.path()),
              (std::vector<std::string>{"output.obj", "tile_1002.obj", "tile_1051.obj", "tile_none.obj"}));
    // Each tile's file holds its tile's faces alone; the untextured face and the face outside the
    // tiles have a file of their own.
    EXPECT_EQ(readFile(folder.file("tile_1002.obj")),
              platformText("g empty\no first\nv 0 0 0\nv 1 0 0\nv 1 1 0\n"
                           "vt 1.200000 0.200000\nvt 1.800000 0.200000\nvt 1.800000 0.800000\n"
                           "f 1/1 2/2 3/3\n"));
    EXPECT_EQ(readFile(folder.file("tile_1051.obj")),
              platformText("g empty\nv 0 0 0\nv 1 0 0\nv 1 1 0\n"
                           "vt 0.200000 5.200000\nvt 0.800000 5.200000\nvt 0.800000 5.800000\n"
                           "o second\nf 1/1 2/2 3/3\n"));
    EXPECT_EQ(readFile(folder.file("tile_none.obj")),
              platformText("g empty\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt -3.000000 0.000000\n"
                           "o second\ng inner\nf 1 2 3\nf 1/1 2/1 3/1\n"));

    // A mesh with no textured face at all: its elements in that one file.
    TempDir untextured;
    writeFile(untextured.file("output.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 1.5 2.5\nf 1 2 3\nl 1 2\np 3\n");
    const Split alone = splitFolder(untextured, tileMeshes());
    ASSERT_EQ(failuresText(alone.result.errors), "");
    EXPECT_EQ(listFolder(untextured.path()), (std::vector<std::string>{"output.obj", "tile_none.obj"}));
    EXPECT_EQ(readFile(untextured.file("tile_none.obj")), platformText("v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\nl 1 2\np 3\n"));
}

// Lines that go to one file unchanged, in runs beside lines that go to every file, to another
// file, or to several: each file gets exactly its lines, in order, whatever block lengths the
// text comes in. The expected files are written out by hand from the rules above.
TEST(TileMeshes, RouteEachLineToTheFilesThatUseIt) {
    // Face 1 lies in tile 1001, face 2 in 1002; they share vertex 2 and normal 1.
    const std::string source =
        "# every file\n"
        "v 0 0 0\nv 1 0 0\n  v 1 1 0\nv 0 1 0\n"
        "# every file, between one tile's lines\n"
        "v 5 5 5\n"
        "vt 0.100000 0.100000\nvt 0.900000 0.100000\n vt 0.900000 0.900000\n"
        "vt 1.1 0.1\nvt 1.9 0.1\nusemtl every\nvt 1.9 0.9\n"
        "vn 0 0 1\n"
        "g empty\ng one\nf 1/1/1 2/2/1 3/3/1\n"
        "g two\nf 2/4/1 5/5/1 4/6/1\n";
    const std::string tile1001 =
        "# every file\n"
        "v 0 0 0\nv 1 0 0\n  v 1 1 0\n"
        "# every file, between one tile's lines\n"
        "vt 0.100000 0.100000\nvt 0.900000 0.100000\nvt 0.900000 0.900000\n"  // a coordinate's indentation is not kept
        "usemtl every\n"
        "vn 0 0 1\n"
        "g empty\ng one\nf 1/1/1 2/2/1 3/3/1\n";
    const std::string tile1002 =
        "# every file\n"
        "v 1 0 0\nv 0 1 0\n"
        "# every file, between one tile's lines\n"
        "v 5 5 5\n"
        "vt 1.100000 0.100000\nvt 1.900000 0.100000\nusemtl every\nvt 1.900000 0.900000\n"
        "vn 0 0 1\n"
        "g empty\ng two\nf 1/1/1 3/2/1 2/3/1\n";
    const struct {
        const char* name;
        std::string source;
        std::string tile1001;
        std::string tile1002;
    } cases[] = {
        {"line feeds", source, tile1001, tile1002},
        {"carriage returns and line feeds", withCrlf(source), withCrlf(tile1001), withCrlf(tile1002)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<std::string, std::string> expected{{"tile_1001.obj", platformText(c.tile1001)},
                                                          {"tile_1002.obj", platformText(c.tile1002)}};
        for (const std::size_t blockSize : {c.source.size(), std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
            TempDir folder;
            const TileMeshesOfText written = tileMeshesInBlocks(c.source, blockSize, folder.path());
            ASSERT_EQ(written.problem, "") << "blocks of " << blockSize;
            EXPECT_EQ(written.files, expected) << "blocks of " << blockSize;
        }
    }
}

// A corner as a tile file holds it, written out by hand: numbers of every length, and every form.
TEST(TileMeshes, PrintCornersInEveryForm) {
    const struct {
        CornerNumbers corner;
        const char* text;
    } cases[] = {
        {{1, 0, 0}, " 1"},
        {{9, 10, 0}, " 9/10"},
        {{99, 100, 999}, " 99/100/999"},
        {{12345, 0, 678}, " 12345//678"},
        {{4294967295u, 1000000000, 4294967295u}, " 4294967295/1000000000/4294967295"},
        {{4294967296u, 18446744073709551615u, 0}, " 4294967296/18446744073709551615"},
    };
    for (const auto& c : cases) {
        char text[maxCornerText + 1];
        const char* end = printCorner(text, c.corner);
        EXPECT_EQ(std::string(text, static_cast<std::size_t>(end - text)), c.text);
    }
}

// An element that cannot be renumbered refuses the split before any file is written, naming its
// line; so does the tool, with status 1.
TEST(TileMeshes, RefuseAMeshWithAnElementThatCannotBeRenumbered) {
    const std::string start = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\nvn 0 0 1\n";
    using Kind = ElementProblem::Kind;
    using Of = ElementProblem::Of;
    const struct {
        std::string lines;
        ElementProblem problem;
    } cases[] = {
        {"f 1/1 2/1 4/1\n", {Kind::IndexPastLast, Of::Vertex, 4, 3}},
        {"f 1/1/1 2/1/2 3/1/1\n", {Kind::IndexPastLast, Of::Normal, 2, 1}},
        {"l 1 0\n", {Kind::IndexZero, Of::Vertex, 0, 0}},
        {"p -4\n", {Kind::IndexBeforeFirst, Of::Vertex, -4, 0}},
        {"f 1/1 2/1 3/x\n", {Kind::UnreadableCorner, Of::TextureCoordinate, 0, 0}},
        {"f 1/1 2/1 3/9\n", {Kind::IndexPastLast, Of::TextureCoordinate, 9, 1}},
        {"f 1/1 2/1 3\n", {Kind::MixedCorners, Of::TextureCoordinate, 0, 0}},
        {"p 1/1 2\n", {Kind::MixedCorners, Of::TextureCoordinate, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        TempDir folder;
        writeFile(folder.file("output.obj"), start + "f 1/1 2/1 3/1\n" + c.lines);
        const Split split = splitFolder(folder, tileMeshes());
        ASSERT_EQ(split.result.errors.size(), 1u);
        const Error& error = split.result.errors.front();
        EXPECT_EQ(error.cause, make_error_code(Errc::badElement));
        EXPECT_EQ(error.line, 7u);
        EXPECT_EQ(error.problem.kind, c.problem.kind);
        EXPECT_EQ(error.problem.of, c.problem.of);
        EXPECT_EQ(error.problem.index, c.problem.index);
        EXPECT_EQ(error.problem.count, c.problem.count);
        EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"output.obj"});
    }
    TempDir folder;
    writeFile(folder.file("output.obj"), start + "f 1/1 2/1 4/1\n");
    const ChildRun run = runTool({"split", "--content", "faces", folder.path()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find(": a face, line or point cannot be split into tile meshes (line 6: vertex index 4 past "
                              "the last vertex (3 vertices))\n"),
              std::string::npos)
        << run.errors;
}

// The tool's dry run with --content faces names the tiles of faces only: a coordinate no face
// uses makes no file, where a full copy by faces would get one.
TEST(TileMeshes, DryRunNamesTheTilesOfFacesOnly) {
    TempDir folder;
    writeFile(folder.file("output.obj"), "v 0 0 0\nvt 0.5 0.5\nvt 2.5 0.5\nf 1/1 1/1 1/1\n");
    const ChildRun full = runTool({"split", folder.path(), "--by", "faces", "--dry-run"});
    EXPECT_EQ(full.output, "would write: " + folder.file("tile_1001.obj") + "\nwould write: " + folder.file("tile_1003.obj") + "\n");
    const ChildRun own = runTool({"split", folder.path(), "--content", "faces", "--dry-run"});
    ASSERT_EQ(own.exitCode, 0) << own.errors;
    EXPECT_EQ(own.output, "would write: " + folder.file("tile_1001.obj") + "\n");
    EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"output.obj"});
}

}  // namespace
}  // namespace quorvane::test
