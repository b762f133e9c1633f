// Every tile file is a valid OBJ of the same mesh: read back with tinyobjloader, it has the
// source's vertices, texture coordinates and faces, and non-zero texture coordinates exactly
// where the source's lie in the file's tile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>

#include "obj_reader.h"
#include "test_support.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

std::size_t faceCount(const tinyobj::ObjReader& reader) {
    std::size_t faces = 0;
    for (const auto& shape : reader.GetShapes()) faces += shape.mesh.num_face_vertices.size();
    return faces;
}

// A mesh with a face in each of several tiles, some far from the origin, and a coordinate
// outside the grid.
std::string scatteredMesh() {
    std::string mesh = "# scattered\nv 0 0 0\nv 1 0 0\nv 1 1 0\n";
    const char* const coordinates[] = {"0.1 0.2", "0.3 0.9", "0.6 0.6", "1.25 0.5", "1.75 0.25", "1.5 0.75",
                                       "12.5 3.5", "12.25 3.75", "12.75 3.25", "-0.5 0.5", "7 0.5", "7.5 0.1"};
    for (const char* uv : coordinates) mesh += std::string("vt ") + uv + "\n";
    mesh += "vn 0 0 1\ng scattered\nusemtl paint\n";
    for (int face = 0; face < 4; ++face) {
        mesh += "f";
        for (int corner = 0; corner < 3; ++corner) {
            mesh += " " + std::to_string(corner + 1) + "/" + std::to_string(3 * face + corner + 1) + "/1";
        }
        mesh += "\n";
    }
    return mesh;
}

struct TileIndices {
    int u;
    int v;
    friend auto operator<=>(const TileIndices&, const TileIndices&) = default;
};

// The tile of a coordinate as worked out here, not by the library: the floor of each axis, when
// both lie in 0 to 511.
std::optional<TileIndices> expectedTileOf(float u, float v) {
    const double below[] = {std::floor(static_cast<double>(u)), std::floor(static_cast<double>(v))};
    for (const double index : below) {
        if (!(index >= 0 && index <= 511)) return std::nullopt;
    }
    return TileIndices{static_cast<int>(below[0]), static_cast<int>(below[1])};
}

std::string udimFileName(TileIndices tile) {
    if (tile.u >= 10) return "tile_u" + std::to_string(tile.u) + "_v" + std::to_string(tile.v) + ".obj";
    return "tile_" + std::to_string(1001 + tile.u + 10 * tile.v) + ".obj";
}

void checkTileFilesAgainstSource(const TempDir& folder) {
    const tinyobj::ObjReader source = readObj(folder.file("output.obj"));
    const auto& sourceCoordinates = source.GetAttrib().texcoords;
    std::set<TileIndices> tiles;
    for (std::size_t i = 0; i < sourceCoordinates.size(); i += 2) {
        if (const auto tile = expectedTileOf(sourceCoordinates[i], sourceCoordinates[i + 1])) tiles.insert(*tile);
    }
    ASSERT_GE(tiles.size(), 2u);

    const Split split = splitFolder(folder);
    ASSERT_EQ(failuresText(split.result.errors), "");
    std::vector<std::string> expectedNames{"output.obj"};
    for (const TileIndices& tile : tiles) expectedNames.push_back(udimFileName(tile));
    std::sort(expectedNames.begin(), expectedNames.end());
    ASSERT_EQ(listFolder(folder.path()), expectedNames);

    for (const TileIndices& tile : tiles) {
        const std::string path = folder.file(udimFileName(tile));
        SCOPED_TRACE(path);
        const tinyobj::ObjReader copy = readObj(path);
        EXPECT_EQ(copy.GetAttrib().vertices, source.GetAttrib().vertices);
        EXPECT_EQ(copy.GetAttrib().normals, source.GetAttrib().normals);
        EXPECT_EQ(faceCount(copy), faceCount(source));
        const auto& coordinates = copy.GetAttrib().texcoords;
        ASSERT_EQ(coordinates.size(), sourceCoordinates.size());
        for (std::size_t i = 0; i < coordinates.size(); i += 2) {
            const float u = sourceCoordinates[i];
            const float v = sourceCoordinates[i + 1];
            if (expectedTileOf(u, v) == tile) {
                EXPECT_NEAR(coordinates[i], u, 1e-6) << "coordinate " << i / 2;
                EXPECT_NEAR(coordinates[i + 1], v, 1e-6) << "coordinate " << i / 2;
            } else {
                EXPECT_EQ(coordinates[i], 0.0f) << "coordinate " << i / 2;
                EXPECT_EQ(coordinates[i + 1], 0.0f) << "coordinate " << i / 2;
            }
        }
    }
}

TEST(TileFilesReadBack, TheExampleCube) {
    TempDir folder;
    fs::copy_file(fs::path(QUORVANE_EXAMPLES) / "cube" / "output.obj", folder.file("output.obj"));
    checkTileFilesAgainstSource(folder);
}

TEST(TileFilesReadBack, AScatteredMesh) {
    TempDir folder;
    writeFile(folder.file("output.obj"), scatteredMesh());
    checkTileFilesAgainstSource(folder);
}

// Line ends and indentation as other OBJ writers leave them: every reader takes a lone carriage
// return for a line end, and an indented "vt" line for a coordinate.
TEST(TileFilesReadBack, AMeshWithLoneCarriageReturnsAndIndentedCoordinates) {
    std::string mesh;
    for (const char c : scatteredMesh()) {
        mesh += c == '\n' ? '\r' : c;
        if (c == '\n') mesh += " \t";  // every line indented: the readers skip it, and so must the split
    }
    TempDir folder;
    writeFile(folder.file("output.obj"), mesh);
    checkTileFilesAgainstSource(folder);
}

}  // namespace
}  // namespace quorvane::test
