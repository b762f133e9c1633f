// Every tile file is a valid OBJ of the same mesh: read back with tinyobjloader, it has the
// source's vertices, texture coordinates and faces, and non-zero texture coordinates exactly
// where the source's lie in the file's tile.
#include <gtest/gtest.h>
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

#include <cmath>
#include <filesystem>

#include "test_support.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

tinyobj::ObjReader readObj(const std::string& path) {
    tinyobj::ObjReaderConfig config;
    config.triangulate = false;
    tinyobj::ObjReader reader;
    EXPECT_TRUE(reader.ParseFromFile(path, config)) << path << ": " << reader.Error();
    return reader;
}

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

void checkTileFilesAgainstSource(const TempDir& folder) {
    const Split split = splitFolder(folder);
    ASSERT_FALSE(split.result.failure);
    ASSERT_EQ(split.result.writtenFiles.size(), split.result.tiles.size());
    ASSERT_GE(split.result.tiles.size(), 2u);

    const tinyobj::ObjReader source = readObj(folder.file("output.obj"));
    const auto& sourceCoordinates = source.GetAttrib().texcoords;
    for (std::size_t t = 0; t < split.result.tiles.size(); ++t) {
        const Tile tile = split.result.tiles[t].tile;
        const std::string& path = split.result.writtenFiles[t];
        SCOPED_TRACE(path);
        const tinyobj::ObjReader copy = readObj(path);
        EXPECT_EQ(copy.GetAttrib().vertices, source.GetAttrib().vertices);
        EXPECT_EQ(faceCount(copy), faceCount(source));
        const auto& coordinates = copy.GetAttrib().texcoords;
        ASSERT_EQ(coordinates.size(), sourceCoordinates.size());
        for (std::size_t i = 0; i < coordinates.size(); i += 2) {
            const UvPair uv{sourceCoordinates[i], sourceCoordinates[i + 1]};
            const auto sourceTile = gridTileOf(uv);
            if (sourceTile && *sourceTile == tile) {
                EXPECT_NEAR(coordinates[i], uv.u, 1e-6) << "coordinate " << i / 2;
                EXPECT_NEAR(coordinates[i + 1], uv.v, 1e-6) << "coordinate " << i / 2;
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

}  // namespace
}  // namespace quorvane::test
