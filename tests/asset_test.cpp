// One file with a part per tile, judged by readers nobody here wrote: tinygltf reads the glTF
// assets, tinyobjloader the OBJ with materials and every source. Each source face is put into
// its part by the tests' own rule (the tile that holds the centre of its coordinates' box, and
// the template's name for it), and each part must hold exactly its faces: for glTF, the same
// triangles' worth of 3D vector area and texture area (any triangulation of a polygon along its
// diagonals sums to the polygon's signed areas, whatever its shape), and the same corner values;
// for OBJ, the same faces in the same order. With QUORVANE_ASSET_EXPORT set, every glTF and USD
// file is also left there, with what each USD file must hold, for the Khronos validator and the
// USD readers that tests/asset_readers.sh runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The implementation here: assimp carries a tinygltf of its own, of another layout.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include "model/face_tile.h"
#include "model/obj_faces.h"
#include "model/udim_meshes.h"
#include "quorvane/asset.h"
#include "quorvane/cut.h"
#include "test_support.h"
#include "tiny_obj_loader.h"

namespace quorvane::test {
namespace {

using SourceFace = ObjFace;

tinyobj::ObjReader readObj(const std::string& path) {
    tinyobj::ObjReader reader;
    tinyobj::ObjReaderConfig config;
    config.triangulate = false;
    config.mtl_search_path = std::filesystem::path(path).parent_path().string();
    EXPECT_TRUE(reader.ParseFromFile(path, config)) << reader.Error();
    return reader;
}

// Whether a face is in a part: it has three corners or more, and every position and coordinate
// is a finite number.
bool kept(const SourceFace& face) {
    const auto finite = [](const auto& values) {
        return std::all_of(values.begin(), values.end(), [](const auto& value) {
            return std::all_of(value.begin(), value.end(), [](double x) { return std::isfinite(x); });
        });
    };
    return face.positions.size() >= 3 && finite(face.positions) && finite(face.uvs);
}

// The tile of a face by the tests' rule (model/face_tile.h), or none: (-1, -1).
std::array<int, 2> tileOf(const SourceFace& face) { return model::faceTile(face.uvs).value_or(std::array<int, 2>{-1, -1}); }

// The tile a part is named and textured by: the first of its faces' tiles by u, then v; none
// last.
std::array<int, 2> partTile(const std::vector<const SourceFace*>& faces) {
    std::array<int, 2> first = {-1, -1};
    for (const SourceFace* face : faces) {
        const std::array<int, 2> tile = tileOf(*face);
        if (tile[0] >= 0 && (first[0] < 0 || tile < first)) first = tile;
    }
    return first;
}

std::string labelOf(std::array<int, 2> tile) {
    if (tile[0] < 0) return "none";
    if (tile[0] < 10) return std::to_string(1001 + tile[0] + 10 * tile[1]);
    return "u" + std::to_string(tile[0]) + "_v" + std::to_string(tile[1]);
}

// The part names the tests use, worked out by hand: "<name>_<UDIM>", "<material>_<UDIM>" and
// "<name>" for a source of the stem "mesh".
using PartRule = std::function<std::string(const SourceFace&)>;
const PartRule byTile = [](const SourceFace& face) { return "mesh_" + labelOf(tileOf(face)); };
const PartRule byMaterialAndTile = [](const SourceFace& face) {
    return (face.material.empty() ? std::string("default") : face.material) + "_" + labelOf(tileOf(face));
};
const PartRule allInOne = [](const SourceFace&) { return std::string("mesh"); };

// A face's coordinate as the asset's convention has it: moved by its tile with the offset; glTF's t
// runs down.
Point2 expectedUv(const SourceFace& face, std::size_t k, bool offset, bool gltf) {
    const std::array<int, 2> tile = tileOf(face);
    const bool moves = offset && tile[0] >= 0;
    const double u = face.uvs[k][0] - (moves ? tile[0] : 0);
    const double v = face.uvs[k][1] - (moves ? tile[1] : 0);
    return {u, gltf ? 1.0 - v : v};
}

Point3 unit(const Point3& n) {
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return {n[0] / length, n[1] / length, n[2] / length};
}

Point3 cross(const Point3& a, const Point3& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }

// Twice the vector area of a polygon, and twice its signed area in texture space.
// Also twice the area as such: for planar faces, triangles that overlap or fold over (a fan of a
// face that is not convex) add more than the face has.
struct Areas {
    Point3 vector = {0, 0, 0};
    double texture = 0.0;
    double plain = 0.0;
    void add(const std::vector<Point3>& p, const std::vector<Point2>& uv) {
        Point3 own = {0, 0, 0};
        for (std::size_t i = 0; i < p.size(); ++i) {
            const Point3 c = cross(p[i], p[(i + 1) % p.size()]);
            for (int axis = 0; axis < 3; ++axis) own[axis] += c[axis];
            if (!uv.empty()) texture += uv[i][0] * uv[(i + 1) % uv.size()][1] - uv[(i + 1) % uv.size()][0] * uv[i][1];
        }
        for (int axis = 0; axis < 3; ++axis) vector[axis] += own[axis];
        plain += std::sqrt(own[0] * own[0] + own[1] * own[1] + own[2] * own[2]);
    }
};

void expectNear(const Areas& got, const Areas& want, bool planar) {
    const double scale = 1.0 + std::fabs(want.vector[0]) + std::fabs(want.vector[1]) + std::fabs(want.vector[2]);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(got.vector[axis], want.vector[axis], 1e-4 * scale);
    EXPECT_NEAR(got.texture, want.texture, 1e-4 * (1.0 + std::fabs(want.texture)));
    if (planar) {
        EXPECT_NEAR(got.plain, want.plain, 1e-4 * (1.0 + want.plain)) << "triangles overlap";
    }
}

// ---- glTF -------------------------------------------------------------------------------------

struct Corner {
    Point3 position;
    Point2 uv;
    Point3 normal;
};

bool isNear(const Corner& a, const Corner& b, bool uv, bool normal) {
    for (int k = 0; k < 3; ++k) {
        if (a.position[k] != b.position[k]) return false;  // copied, not computed
        if (normal && std::fabs(a.normal[k] - b.normal[k]) > 1e-6) return false;
    }
    return !uv || (std::fabs(a.uv[0] - b.uv[0]) <= 1e-6 && std::fabs(a.uv[1] - b.uv[1]) <= 1e-6);
}

// Every value of one set has a near one in the other, both ways.
void expectSameCorners(const std::vector<Corner>& got, const std::vector<Corner>& want, bool uv, bool normal) {
    const auto covered = [&](const std::vector<Corner>& from, const std::vector<Corner>& in) {
        return std::all_of(from.begin(), from.end(), [&](const Corner& c) {
            return std::any_of(in.begin(), in.end(), [&](const Corner& d) { return isNear(c, d, uv, normal); });
        });
    };
    EXPECT_TRUE(covered(got, want)) << "a corner of the asset is no corner of the source's faces";
    EXPECT_TRUE(covered(want, got)) << "a corner of the source's faces is missing";
}

template <class T>
std::vector<T> accessorValues(const tinygltf::Model& model, int index, int components) {
    const tinygltf::Accessor& accessor = model.accessors[static_cast<std::size_t>(index)];
    const tinygltf::BufferView& view = model.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
    const std::vector<unsigned char>& data = model.buffers[static_cast<std::size_t>(view.buffer)].data;
    std::vector<T> values(accessor.count * static_cast<std::size_t>(components));
    std::memcpy(values.data(), data.data() + view.byteOffset + accessor.byteOffset, values.size() * sizeof(T));
    return values;
}

tinygltf::Model loadGltf(const std::string& path) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    const bool binary = path.size() > 4 && path.substr(path.size() - 4) == ".glb";
    const bool loaded = binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                               : loader.LoadASCIIFromFile(&model, &error, &warning, path);
    EXPECT_TRUE(loaded) << error;
    return model;
}

void expectGltfHoldsTheParts(const std::string& path, const std::vector<SourceFace>& faces, const PartRule& partOf, bool offset,
                             const std::string& texture, bool planar) {
    const tinygltf::Model model = loadGltf(path);
    ASSERT_EQ(model.meshes.size(), 1u);
    std::map<std::string, std::vector<const SourceFace*>> parts;
    for (const SourceFace& face : faces) {
        if (kept(face)) parts[partOf(face)].push_back(&face);
    }
    const std::vector<tinygltf::Primitive>& primitives = model.meshes[0].primitives;
    ASSERT_EQ(primitives.size(), parts.size());
    std::set<std::string> seen;
    for (const tinygltf::Primitive& primitive : primitives) {
        const tinygltf::Material& material = model.materials[static_cast<std::size_t>(primitive.material)];
        SCOPED_TRACE("part " + material.name);
        ASSERT_TRUE(parts.count(material.name)) << "no source face belongs to this part";
        EXPECT_TRUE(seen.insert(material.name).second) << "two primitives of one part";
        const std::vector<const SourceFace*>& own = parts[material.name];
        const bool textured = std::any_of(own.begin(), own.end(), [](const SourceFace* f) { return !f->uvs.empty(); });
        // NORMAL where every corner has a normal that has a direction.
        const bool normals = std::all_of(own.begin(), own.end(), [](const SourceFace* f) {
            return !f->normals.empty() && std::all_of(f->normals.begin(), f->normals.end(), [](const Point3& n) {
                return n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > 0.0;
            });
        });
        ASSERT_EQ(primitive.attributes.count("TEXCOORD_0"), textured ? 1u : 0u);
        ASSERT_EQ(primitive.attributes.count("NORMAL"), normals ? 1u : 0u);
        const bool inATile = partTile(own)[0] >= 0;
        const int textureIndex = material.pbrMetallicRoughness.baseColorTexture.index;
        if (texture.empty() || !inATile) {
            EXPECT_EQ(textureIndex, -1);
        } else {
            ASSERT_GE(textureIndex, 0);
            const tinygltf::Texture& t = model.textures[static_cast<std::size_t>(textureIndex)];
            EXPECT_EQ(model.images[static_cast<std::size_t>(t.source)].uri, texture + "." + labelOf(partTile(own)) + ".png");
        }

        const auto positions = accessorValues<float>(model, primitive.attributes.at("POSITION"), 3);
        const auto indices = accessorValues<std::uint32_t>(model, primitive.indices, 1);
        const std::vector<float> uvs = textured ? accessorValues<float>(model, primitive.attributes.at("TEXCOORD_0"), 2) : std::vector<float>{};
        const std::vector<float> ns = normals ? accessorValues<float>(model, primitive.attributes.at("NORMAL"), 3) : std::vector<float>{};
        const auto cornerAt = [&](std::uint32_t i) {
            Corner c{{positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]}, {}, {}};
            if (textured) c.uv = {uvs[2 * i], uvs[2 * i + 1]};
            if (normals) c.normal = {ns[3 * i], ns[3 * i + 1], ns[3 * i + 2]};
            return c;
        };
        // The bounds are the data's own, exactly.
        const tinygltf::Accessor& position = model.accessors[static_cast<std::size_t>(primitive.attributes.at("POSITION"))];
        for (int axis = 0; axis < 3; ++axis) {
            float low = INFINITY, high = -INFINITY;
            for (std::size_t i = static_cast<std::size_t>(axis); i < positions.size(); i += 3) {
                low = std::min(low, positions[i]);
                high = std::max(high, positions[i]);
            }
            EXPECT_EQ(position.minValues[static_cast<std::size_t>(axis)], static_cast<double>(low));
            EXPECT_EQ(position.maxValues[static_cast<std::size_t>(axis)], static_cast<double>(high));
        }

        std::size_t wantTriangles = 0;
        Areas want, got;
        std::vector<Corner> wantCorners, gotCorners;
        for (const SourceFace* face : own) {
            wantTriangles += face->positions.size() - 2;
            std::vector<Point2> uv;
            for (std::size_t k = 0; k < face->positions.size(); ++k) {
                Corner c{face->positions[k], {0.0, 1.0}, {}};
                if (!face->uvs.empty()) uv.push_back(c.uv = expectedUv(*face, k, offset, true));
                if (normals) c.normal = unit(face->normals[k]);
                wantCorners.push_back(c);
            }
            want.add(face->positions, uv);
        }
        ASSERT_EQ(indices.size(), 3 * wantTriangles);
        for (std::size_t t = 0; t < indices.size(); t += 3) {
            std::vector<Point3> p;
            std::vector<Point2> uv;
            for (std::size_t k = 0; k < 3; ++k) {
                ASSERT_LT(indices[t + k], positions.size() / 3);
                const Corner c = cornerAt(indices[t + k]);
                p.push_back(c.position);
                uv.push_back(c.uv);
                gotCorners.push_back(c);
            }
            got.add(p, textured ? uv : std::vector<Point2>{});
        }
        // Faces without coordinates in a textured part add (0, 1) corners, and no area.
        expectNear(got, want, planar);
        expectSameCorners(gotCorners, wantCorners, textured, normals);
    }
}

// ---- OBJ with materials ---------------------------------------------------------------------------

void expectObjHoldsTheParts(const std::string& path, const std::vector<SourceFace>& faces, const PartRule& partOf, bool offset,
                            const std::string& texture) {
    const tinyobj::ObjReader reader = readObj(path);
    std::set<std::string> expected;
    std::map<std::string, std::vector<const SourceFace*>> wanted;
    for (const SourceFace& face : faces) {
        if (!kept(face)) continue;
        expected.insert(partOf(face));
        wanted[partOf(face)].push_back(&face);
    }
    std::vector<std::string> names;
    for (const tinyobj::material_t& material : reader.GetMaterials()) {
        names.push_back(material.name);
        if (!wanted.count(material.name)) continue;
        const std::array<int, 2> tile = partTile(wanted[material.name]);
        EXPECT_EQ(material.diffuse_texname, texture.empty() || tile[0] < 0 ? "" : texture + "." + labelOf(tile) + ".png")
            << material.name;
    }
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    EXPECT_EQ(names.size(), expected.size()) << "a part has two materials";
    std::map<std::string, std::vector<SourceFace>> written;
    for (SourceFace& face : facesOf(reader)) written[face.material].push_back(std::move(face));
    ASSERT_EQ(written.size(), wanted.size());
    for (const auto& [name, own] : wanted) {
        SCOPED_TRACE("part " + name);
        const std::vector<SourceFace>& got = written[name];
        ASSERT_EQ(got.size(), own.size());
        for (std::size_t f = 0; f < own.size(); ++f) {
            ASSERT_EQ(got[f].positions, own[f]->positions);
            ASSERT_EQ(got[f].normals, own[f]->normals);
            ASSERT_EQ(got[f].uvs.size(), own[f]->uvs.size());
            for (std::size_t k = 0; k < got[f].uvs.size(); ++k) {
                const Point2 uv = expectedUv(*own[f], k, offset, false);
                // Moved coordinates are printed with six decimals, as tile files print them.
                const double tolerance = offset ? 5e-7 + 1e-7 * std::fabs(uv[0]) : 0.0;
                EXPECT_NEAR(got[f].uvs[k][0], uv[0], tolerance);
                EXPECT_NEAR(got[f].uvs[k][1], uv[1], offset ? 5e-7 + 1e-7 * std::fabs(uv[1]) : 0.0);
            }
        }
    }
}

// ---- USD: what the readers must find, for tests/asset_readers.sh ---------------------------------

// The points are the "v" lines the faces kept use, in source order, and the faces' indices
// refer to them so numbered.
// Each part's texture file, from its name and its tile's label.
using TextureRule = std::function<std::string(const std::string& part, const std::string& label)>;
TextureRule texturesNamed(const std::string& prefix) {
    return [prefix](const std::string&, const std::string& label) { return prefix + label + ".png"; };
}

void exportUsdExpectation(const std::string& path, const tinyobj::ObjReader& source, const std::vector<SourceFace>& faces,
                          const PartRule& partOf, bool offset, const TextureRule& textureOf = texturesNamed("mesh."),
                          double metersPerUnit = 1.0) {
    nlohmann::json want;
    want["metersPerUnit"] = metersPerUnit;
    const std::vector<float>& vertices = source.GetAttrib().vertices;
    std::map<int, std::size_t> pointOf;  // a used line's number among the used ones
    for (const SourceFace& face : faces) {
        if (!kept(face)) continue;
        for (const int vertex : face.vertices) pointOf[vertex] = 0;
    }
    want["points"] = nlohmann::json::array();
    for (auto& [vertex, point] : pointOf) {
        point = want["points"].size();
        const auto k = static_cast<std::size_t>(3 * vertex);
        want["points"].push_back({vertices[k], vertices[k + 1], vertices[k + 2]});
    }
    nlohmann::json counts = nlohmann::json::array(), indices = nlohmann::json::array(), st = nlohmann::json::array();
    std::map<std::string, std::vector<std::size_t>> subsets;
    std::size_t number = 0;
    for (const SourceFace& face : faces) {
        if (!kept(face)) continue;
        counts.push_back(face.positions.size());
        for (std::size_t k = 0; k < face.positions.size(); ++k) {
            indices.push_back(pointOf.at(face.vertices[k]));
            if (face.uvs.empty()) {
                st.push_back({0.0, 0.0});
            } else {
                const Point2 uv = expectedUv(face, k, offset, false);
                st.push_back({static_cast<float>(uv[0]), static_cast<float>(uv[1])});
            }
        }
        subsets[partOf(face)].push_back(number++);
    }
    want["faceVertexCounts"] = counts;
    want["faceVertexIndices"] = indices;
    want["stPerCorner"] = st;
    want["subsets"] = subsets;
    // The material of each part in a tile, with its texture file.
    std::map<std::string, std::vector<const SourceFace*>> partFaces;
    for (const SourceFace& face : faces) {
        if (kept(face)) partFaces[partOf(face)].push_back(&face);
    }
    nlohmann::json textures = nlohmann::json::object();
    for (const auto& [name, own] : partFaces) {
        const std::array<int, 2> tile = partTile(own);
        if (tile[0] >= 0) textures["/Materials/" + name] = textureOf(name, labelOf(tile));
    }
    want["textures"] = textures;
    std::ofstream(path) << want.dump() << "\n";
}

void expectEachFaceInItsTile(const std::vector<SourceFace>& faces) {
    std::size_t inTiles = 0;
    for (const SourceFace& face : faces) {
        const std::array<int, 2> tile = tileOf(face);
        if (tile[0] < 0) continue;
        ++inTiles;
        for (const Point2& uv : face.uvs) {
            EXPECT_TRUE(uv[0] >= tile[0] && uv[0] <= tile[0] + 1 && uv[1] >= tile[1] && uv[1] <= tile[1] + 1)
                << uv[0] << " " << uv[1] << " outside tile " << labelOf(tile);
        }
    }
    EXPECT_GT(inTiles, 0u);
}

// ---- the cases ----------------------------------------------------------------------------------

// Two materials over two tiles, a non-convex face, a pentagon, an untextured face, a face outside
// the tiles, a face of two corners, and indices counting back and forward.
const char* const materialsAndOddFaces =
    "mtllib mesh.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\nv 3 0.5 0\nv 0.6 0.4 0\n"
    "vt 0.1 0.1\nvt 0.9 0.1\nvt 0.9 0.9\nvt 0.1 0.9\nvt 1.1 0.1\nvt 1.9 0.1\nvt 1.9 0.9\nvt 1.5 0.5\nvt 0.6 0.4\n"
    "vt -3 -3\nvt -2 -3\nvt -2 -2\n"
    "vn 0 0 1\nvn 0 0 2\n"
    "usemtl skin\n"
    "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
    "f 2/5/2 5/6/2 7/8/2 6/7/2 3/5/2\n"                  // a pentagon in 1002
    "usemtl cloth\n"
    "f 1/1/1 2/2/1 3/3/1 8/9/1 4/4/1\n"                  // not convex: 8 is a dent, in 1001
    "f -8/-7 -7/-6 -3/-5\n"                             // counting back: v 1 2 6, vt 6 7 8, in 1002
    "f 1 2 3\n"                                           // untextured
    "f 1/10 2/11 3/12\n"                                  // outside the tiles
    "f 1/1 2/2\n"                                         // two corners: left out
    "usemtl skin\n"
    "f 4/13/1 3/3/1 2/2/1\n"                              // forward: vt 13 comes later, in 1001
    "vt 0.2 0.8\n";

const char* const materialsLibrary = "newmtl skin\nKd 1 1 1\nnewmtl cloth\nKd 1 1 1\n";

struct AssetCase {
    std::string name;
    std::string mesh;
    PartRule partOf;
    std::string names;  // the template
    bool offset = false;
    bool cut = false;
    bool planar = true;  // every face flat
};

std::vector<AssetCase> assetCases() {
    std::vector<AssetCase> cases;
    const std::string crossing = readFile(std::string(QUORVANE_EXAMPLES) + "/crossing/output.obj");
    const std::string cube = readFile(std::string(QUORVANE_EXAMPLES) + "/cube/output.obj");
    cases.push_back({"crossing", crossing, byTile, "<name>_<UDIM>"});
    cases.push_back({"crossing_offset", crossing, byTile, "<name>_<UDIM>", true});
    cases.push_back({"cube_offset", cube, byTile, "<name>_<UDIM>", true});
    cases.push_back({"odd_faces", materialsAndOddFaces, byTile, "<name>_<UDIM>"});
    cases.push_back({"odd_faces_by_material", materialsAndOddFaces, byMaterialAndTile, "<material>_<UDIM>", true});
    cases.push_back({"odd_faces_in_one", materialsAndOddFaces, allInOne, "<name>"});
    // A corner in the place of the one before hides the dent at (-1, 1) from a test of turns.
    cases.push_back({"repeated_corner",
                     "v 4 0 0\nv 2 2 0\nv -1 1 0\nv -1 1 0\nv -3 3 0\nv -6 0 0\nv -2 -2 0\nv 1 -3 0\nv 4 -2 0\n"
                     "vt 0.5 0.5\nvt 0.6 0.5\nf 1/1 2/1 3/1 4/2 5/1 6/1 7/1 8/1 9/1\n",
                     byTile, "<name>_<UDIM>"});
    // The part's tile is that of its faces, not of a face left out before them.
    cases.push_back({"first_face_left_out", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\nvt 1.2 0.2\nvt 1.8 0.2\nvt 1.5 0.8\n"
                     "f 1/1 2/1\nf 1/2 2/3 3/4\n", allInOne, "<name>"});
    cases.push_back({"box", closedBox(0.6, 0.3, 0.45), byTile, "<name>_<UDIM>", true});
    cases.push_back({"crossing_cut", crossing, byTile, "<name>_<UDIM>", true, true});
    cases.push_back({"box_cut", closedBox(0.6, 0.3, 0.45), byMaterialAndTile, "<material>_<UDIM>", true, true});
    for (unsigned seed = 1; seed <= 8; ++seed) {
        cases.push_back({"grid" + std::to_string(seed), randomGrid(seed), byTile, "<name>_<UDIM>", seed % 2 == 0});
    }
#if defined(QUORVANE_ASSIMP_MODELS)
    cases.push_back({"regr01", spreadOverTileLines(assimpModel("regr01.obj")), byTile, "<name>_<UDIM>", true, false, false});
    cases.push_back({"spider", spreadOverTileLines(assimpModel("spider.obj")), byTile, "<name>_<UDIM>", false, false, false});
    cases.push_back({"cube_usemtl", projectedOverTileLines(assimpModel("cube_usemtl.obj")), byTile, "<name>_<UDIM>", true});
#endif
    return cases;
}

const char* const textures = "mesh";  // --texture "<name>.<UDIM>.png"

// Each unit with the metersPerUnit USD's own UsdGeomLinearUnits gives it.
struct UnitCase {
    LengthUnit unit;
    double metersPerUnit;
};
const UnitCase unitCases[] = {
    {LengthUnit::Meter, 1.0},     {LengthUnit::Centimeter, 0.01}, {LengthUnit::Millimeter, 0.001},
    {LengthUnit::Inch, 0.0254},   {LengthUnit::Foot, 0.3048},
};

AssetOptions optionsOf(const AssetCase& c, AssetFormat format) {
    AssetOptions options;
    options.format = format;
    options.parts = TileNames::forParts(c.names);
    options.textures = TileNames::forParts("<name>.<UDIM>.png");
    options.form.offset = c.offset;
    if (c.cut) options.cutFirst = CutOptions{};
    options.form.crlf = false;
    return options;
}

// Where the readers outside this program find the files, if they are wanted.
std::string exportFolder() {
    const char* folder = std::getenv("QUORVANE_ASSET_EXPORT");
    return folder != nullptr ? folder : "";
}

void exportFile(const std::string& from, const std::string& name) {
    if (exportFolder().empty()) return;
    std::filesystem::copy_file(from, exportFolder() + "/" + name, std::filesystem::copy_options::overwrite_existing);
}

TEST(Asset, EveryFormatHoldsEachPartsFacesAsTheReadersFindThem) {
    const std::vector<AssetCase> cases = assetCases();
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const AssetCase& c = cases[k];
        SCOPED_TRACE(c.name);
        // Each USD layer in another unit, so that the readers see every one.
        const UnitCase& unit = unitCases[k % std::size(unitCases)];
        const TempDir folder;
        writeFile(folder.file("mesh.obj"), c.mesh);
        writeFile(folder.file("mesh.mtl"), materialsLibrary);
        // Cut first, the parts hold the cut mesh's faces: those of 'quorvane cut', whose tests
        // stand on their own; each must then lie in its tile.
        const TempDir cutFolder;
        if (c.cut) {
            ASSERT_TRUE(cut(folder.file("mesh.obj"), cutFolder.file("mesh.obj")).ok());
        }
        const tinyobj::ObjReader source = readObj(c.cut ? cutFolder.file("mesh.obj") : folder.file("mesh.obj"));
        const std::vector<SourceFace> faces = facesOf(source);
        if (c.cut) expectEachFaceInItsTile(faces);
        for (const AssetFormat format : {AssetFormat::Glb, AssetFormat::Gltf, AssetFormat::Usda, AssetFormat::ObjWithMaterials}) {
            const TempDir out;
            AssetOptions options = optionsOf(c, format);
            options.unit = unit.unit;
            const Result<AssetReport> written = writeAsset(folder.file("mesh.obj"), out.prefix(), options);
            ASSERT_TRUE(written.ok()) << written.errors.front().cause.message();
            const std::string main = written.value.files.front();
            switch (format) {
            case AssetFormat::Glb:
                expectGltfHoldsTheParts(main, faces, c.partOf, c.offset, textures, c.planar);
                exportFile(main, c.name + ".glb");
                break;
            case AssetFormat::Gltf:
                expectGltfHoldsTheParts(main, faces, c.partOf, c.offset, textures, c.planar);
                if (!exportFolder().empty()) {
                    // The buffer keeps its name, which the asset names.
                    std::filesystem::create_directories(exportFolder() + "/" + c.name);
                    exportFile(main, c.name + "/mesh.gltf");
                    exportFile(out.file("mesh.bin"), c.name + "/mesh.bin");
                }
                break;
            case AssetFormat::Usda:
                exportFile(main, c.name + ".usda");
                if (!exportFolder().empty()) {
                    exportUsdExpectation(exportFolder() + "/" + c.name + ".usda.expected.json", source, faces, c.partOf, c.offset,
                                         texturesNamed("mesh."), unit.metersPerUnit);
                }
                break;
            case AssetFormat::ObjWithMaterials: expectObjHoldsTheParts(main, faces, c.partOf, c.offset, textures); break;
            }
        }
    }
}

// The glTF JSON is put out piece by piece as it is made; its text is what nlohmann-json prints
// for the document it parses back: one tab a level in a .gltf (and a line feed after), compact
// in a GLB's chunk (and spaces up to a multiple of 4 bytes).
TEST(Asset, WritesGltfJsonAsAWholeDocumentPrintsIt) {
    const std::string mesh = std::string(materialsAndOddFaces) + "usemtl \"quoted\" \\ name\nf 1/1 2/2 3/3\n";
    const TempDir folder;
    writeFile(folder.file("mesh.obj"), mesh);
    for (const char* names : {"<material>_<UDIM>", "<name>"}) {
        SCOPED_TRACE(names);
        AssetOptions options;
        options.parts = TileNames::forParts(names);
        options.textures = TileNames::forParts("<name>.<UDIM>.png");
        options.format = AssetFormat::Gltf;
        ASSERT_TRUE(writeAsset(folder.file("mesh.obj"), folder.prefix(), options).ok());
        const std::string text = readFile(folder.file("mesh.gltf"));
        const auto document = nlohmann::ordered_json::parse(text);
        EXPECT_EQ(text, document.dump(1, '\t') + "\n");
        options.format = AssetFormat::Glb;
        ASSERT_TRUE(writeAsset(folder.file("mesh.obj"), folder.prefix(), options).ok());
        const std::string glb = readFile(folder.file("mesh.glb"));
        ASSERT_GT(glb.size(), 20u);
        std::uint32_t length = 0;
        for (int k = 3; k >= 0; --k) length = length << 8 | static_cast<unsigned char>(glb[12 + static_cast<std::size_t>(k)]);
        ASSERT_LE(20u + length, glb.size());
        const std::string chunk = glb.substr(20, length);
        std::string compact = nlohmann::ordered_json::parse(chunk).dump();
        compact.append((4 - compact.size() % 4) % 4, ' ');
        EXPECT_EQ(chunk, compact);
    }
}

// Each of these writes the one file of a small mesh, and also leaves it for the validator.
Result<AssetReport> writeGlbOf(const std::string& mesh, const std::string& name, AssetOptions options = {}) {
    const TempDir folder;
    writeFile(folder.file("mesh.obj"), mesh);
    options.format = AssetFormat::Glb;
    Result<AssetReport> written = writeAsset(folder.file("mesh.obj"), folder.prefix(), options);
    if (written.ok() && !written.value.files.empty()) {
        exportFile(written.value.files.front(), name + ".glb");
        const tinygltf::Model model = loadGltf(written.value.files.front());
        EXPECT_EQ(model.meshes.size(), 1u);
    }
    return written;
}

// A texture file whose name holds "@" (and "@@@") is written in USD's other form of asset path.
TEST(Asset, WritesATextureNameWithAtSignsInUsd) {
    const TempDir folder;
    writeFile(folder.file("mesh.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\nf 1/1 2/1 3/1\n");
    AssetOptions options;
    options.format = AssetFormat::Usda;
    options.textures = TileNames::forParts("<name>@@@<UDIM>.png");
    const Result<AssetReport> written = writeAsset(folder.file("mesh.obj"), folder.prefix(), options);
    ASSERT_TRUE(written.ok());
    EXPECT_NE(readFile(folder.file("mesh.usda")).find("asset inputs:file = @@@mesh\\@@@1001.png@@@"), std::string::npos);
    exportFile(folder.file("mesh.usda"), "at_sign.usda");
    if (!exportFolder().empty()) {
        const tinyobj::ObjReader source = readObj(folder.file("mesh.obj"));
        exportUsdExpectation(exportFolder() + "/at_sign.usda.expected.json", source, facesOf(source), byTile, false, texturesNamed("mesh@@@"));
    }
}

// The layer's metadata, "key = value" a line between "(" and ")" after the first line.
std::map<std::string, std::string> layerMetadata(const std::string& layer) {
    std::map<std::string, std::string> metadata;
    const std::string opening = "#usda 1.0\n(\n";
    if (layer.rfind(opening, 0) != 0) return metadata;
    std::istringstream lines(layer.substr(opening.size(), layer.find("\n)\n") - opening.size()));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find(" = ");
        const std::size_t start = line.find_first_not_of(' ');
        if (equals != std::string::npos) metadata[line.substr(start, equals - start)] = line.substr(equals + 3);
    }
    return metadata;
}

// OBJ has no unit: the layer says the one asked (meters unless told), that Y is up as the OBJ's
// coordinates have it, and that the mesh is the prim to bring in.
TEST(Asset, UsdLayerSaysItsUnitUpAxisAndDefaultPrim) {
    const TempDir folder;
    writeFile(folder.file("mesh.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\nf 1/1 2/1 3/1\n");
    std::vector<std::pair<std::optional<LengthUnit>, double>> units{{std::nullopt, 1.0}};
    for (const UnitCase& c : unitCases) units.emplace_back(c.unit, c.metersPerUnit);
    for (const auto& [unit, metersPerUnit] : units) {
        SCOPED_TRACE(metersPerUnit);
        AssetOptions options;
        options.format = AssetFormat::Usda;
        if (unit) options.unit = *unit;
        ASSERT_TRUE(writeAsset(folder.file("mesh.obj"), folder.prefix(), options).ok());
        const std::string layer = readFile(folder.file("mesh.usda"));
        const std::map<std::string, std::string> metadata = layerMetadata(layer);
        ASSERT_EQ(metadata.size(), 3u) << layer;
        EXPECT_EQ(metadata.at("defaultPrim"), "\"mesh\"");
        EXPECT_EQ(metadata.at("upAxis"), "\"Y\"");
        EXPECT_EQ(std::strtod(metadata.at("metersPerUnit").c_str(), nullptr), metersPerUnit);
        EXPECT_NE(layer.find("\ndef Mesh \"mesh\""), std::string::npos);
    }
}

// How often text occurs in a layer.
std::size_t occurrences(const std::string& layer, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = layer.find(text); at != std::string::npos; at = layer.find(text, at + 1)) ++count;
    return count;
}

// Renderers honour a subset's material only in the family "materialBind": every subset is in it,
// the family is declared a partition on the mesh (each face in one part), and a part without a
// texture (faces in no tile, or untextured) stays unbound. With no texture at all, nothing is bound.
TEST(Asset, UsdPartsAreTheMaterialBindFamily) {
    const TempDir folder;
    writeFile(folder.file("mesh.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\nvt 1.5 0.5\nvt -3 -3\n"
                                       "f 1/1 2/1 3/1\nf 1/2 2/2 3/2\nf 1/3 2/3 3/3\nf 1 2 3\n");
    const struct {
        bool textured;
        std::size_t bound;
    } cases[] = {{true, 2}, {false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textured);
        AssetOptions options;
        options.format = AssetFormat::Usda;
        if (c.textured) options.textures = TileNames::forParts("<name>.<UDIM>.png");
        ASSERT_TRUE(writeAsset(folder.file("mesh.obj"), folder.prefix(), options).ok());
        const std::string layer = readFile(folder.file("mesh.usda"));
        EXPECT_EQ(occurrences(layer, "def GeomSubset "), 3u) << layer;  // 1001, 1002, none
        EXPECT_EQ(occurrences(layer, "uniform token familyName = \"materialBind\"\n"), 3u);
        EXPECT_EQ(occurrences(layer, "familyName"), 3u);
        EXPECT_EQ(occurrences(layer, "\n    uniform token subsetFamily:materialBind:familyType = \"partition\"\n"), 1u);
        EXPECT_EQ(occurrences(layer, "subsetFamily:"), 1u);
        EXPECT_EQ(occurrences(layer, "rel material:binding = </Materials/mesh_100"), c.bound);
        EXPECT_EQ(occurrences(layer, "material:binding"), c.bound);
    }
}

// A position or coordinate that is infinite or not a number has no place in any format's numbers
// (glTF's bounds, USD's floats): its face is left out and counted.
TEST(Asset, LeavesOutFacesWithNumbersThatAreNotFinite) {
    const Result<AssetReport> written = writeGlbOf(
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv nan 0 0\nv 1e39 0 0\nvt 0.5 0.5\nvt inf 0.5\n"
        "f 1/1 2/1 3/1\nf 1/1 2/1 4/1\nf 1/1 5/1 3/1\nf 1/2 2/2 3/2\n",
        "not_finite");
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value.facesNotFinite, 3u);
    ASSERT_EQ(written.value.parts.size(), 1u);
    EXPECT_EQ(written.value.parts[0].faces, 1u);
}

#if !defined(_WIN32)  // such file names are Linux's and macOS's
// A source's file name may hold any byte but "/": a line feed, a tab, other control characters
// (C0, DEL, C1) and bytes that are not UTF-8. In USD's texture path each becomes "_" (USD allows
// none of them in an asset path; a line feed would end the line), a character of UTF-8 that is
// no control stays; prim names are identifiers. glTF's JSON escapes them in its strings, and its
// URIs percent-encode them: tinygltf reads the names back, the validator takes the files.
TEST(Asset, MakesEveryNameInTheFileSafeForItsFormat) {
    const std::string stem = "mesh\n\t\x01\x7f\xc2\x85\xff\xc3\xa9x";
    const TempDir folder;
    writeFile(folder.file(stem + ".obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\nf 1/1 2/1 3/1\n");
    AssetOptions options;
    options.parts = TileNames::forParts("<name>");
    options.textures = TileNames::forParts("<name>.<UDIM>.png");
    options.format = AssetFormat::Usda;
    ASSERT_TRUE(writeAsset(folder.file(stem + ".obj"), folder.prefix(), options).ok());
    const std::string usda = readFile(folder.file(stem + ".usda"));
    EXPECT_NE(usda.find("asset inputs:file = @mesh______\xc3\xa9x.1001.png@\n"), std::string::npos) << usda;
    EXPECT_NE(usda.find("def Mesh \"mesh_________x\""), std::string::npos);
    exportFile(folder.file(stem + ".usda"), "control_characters.usda");
    if (!exportFolder().empty()) {
        const tinyobj::ObjReader source = readObj(folder.file(stem + ".obj"));
        const PartRule identifier = [](const SourceFace&) { return std::string("mesh_________x"); };
        exportUsdExpectation(exportFolder() + "/control_characters.usda.expected.json", source, facesOf(source), identifier, false,
                             texturesNamed("mesh______\xc3\xa9x."));
    }
    // Any byte of a material's name: characters of UTF-8 of each length stay; a control, a
    // byte that begins no character, an overlong form, a surrogate, a number past U+10FFFF and a
    // character cut short become "_" (one for a character, one for each other byte).
    const std::vector<std::pair<std::string, std::string>> materials = {
        {"\xe2\x82\xac\xf0\x9f\x98\x80\xc2\xa0", "\xe2\x82\xac\xf0\x9f\x98\x80\xc2\xa0"},
        {"a\xc2\x9f\x1f\x1b" "b", "a___b"},
        {"\xc0\xaf\xed\xa0\x80", "_____"},
        {"\xf4\x90\x80\x80\xe2\x82", "______"},
    };
    std::string mesh = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\n";
    for (const auto& [name, safe] : materials) mesh += "usemtl " + name + "\nf 1/1 2/1 3/1\n";
    writeFile(folder.file("materials.obj"), mesh);
    AssetOptions byMaterial;
    byMaterial.format = AssetFormat::Usda;
    byMaterial.parts = TileNames::forParts("<material>_<UDIM>");
    byMaterial.textures = TileNames::forParts("<material>.<UDIM>.png");
    ASSERT_TRUE(writeAsset(folder.file("materials.obj"), folder.prefix(), byMaterial).ok());
    const std::string layer = readFile(folder.file("materials.usda"));
    for (const auto& [name, safe] : materials) {
        EXPECT_NE(layer.find("asset inputs:file = @" + safe + ".1001.png@\n"), std::string::npos) << safe;
    }
    exportFile(folder.file("materials.usda"), "control_characters_materials.usda");
    if (!exportFolder().empty()) {
        // A face for each material, in order; its subset's name is an identifier of the name.
        const tinyobj::ObjReader source = readObj(folder.file("materials.obj"));
        const std::vector<SourceFace> faces = facesOf(source);
        const auto nameOf = [&](const SourceFace& face) {
            std::string name = materials[static_cast<std::size_t>(&face - faces.data())].first + "_1001";
            for (char& c : name) {
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
            }
            return name;
        };
        std::map<std::string, std::string> textureOf;
        for (const SourceFace& face : faces) textureOf[nameOf(face)] = materials[static_cast<std::size_t>(&face - faces.data())].second + ".";
        exportUsdExpectation(exportFolder() + "/control_characters_materials.usda.expected.json", source, faces, nameOf, false,
                             [&](const std::string& part, const std::string& label) { return textureOf.at(part) + label + ".png"; });
    }

    for (const AssetFormat format : {AssetFormat::Glb, AssetFormat::Gltf}) {
        options.format = format;
        const Result<AssetReport> written = writeAsset(folder.file(stem + ".obj"), folder.prefix(), options);
        ASSERT_TRUE(written.ok());
        const tinygltf::Model model = loadGltf(written.value.files.front());
        const std::string read = "mesh\n\t\x01\x7f\xc2\x85\xef\xbf\xbd\xc3\xa9x";  // U+FFFD for the byte that is not UTF-8
        ASSERT_EQ(model.materials.size(), 1u);
        EXPECT_EQ(model.materials[0].name, read);
        EXPECT_EQ(model.nodes[0].name, read);
        ASSERT_EQ(model.images.size(), 1u);
        EXPECT_EQ(model.images[0].uri, "mesh%0A%09%01%7F%C2%85%FF%C3%A9x.1001.png");
        if (format == AssetFormat::Glb) exportFile(written.value.files.front(), "control_characters.glb");
    }
}
#endif

// A number that is infinite or not a number on a line that no face kept uses never reaches a
// file: each format holds only the lines of the faces it keeps (USD's points renumbered, which
// tinyusdz and the grammar check through asset_readers.sh), and says how many it left out. A
// normal that is not finite on a face kept leaves USD without normals, as glTF's part.
TEST(Asset, WritesOnlyTheLinesOfTheFacesItKeeps) {
    struct Case {
        std::string name;
        std::string mesh;
        std::uint64_t linesLeftOut;
        bool usdNormals;
    };
    const std::vector<Case> cases = {
        // Unused: v 1 and 3 (nan), vt 1, vn 1 (nan); v 6 (1e39, infinite as a float) and vt 4
        // (inf) only on the third face, left out for them.
        {"unused_not_finite",
         "v 5 5 5\nv 0 0 0\nv nan 0 0\nv 1 0 0\nv 0 1 0\nv 1e39 0 0\nv 1 1 0\n"
         "vt 0.5 0.5\nvt .2 .2\nvt .8 .2\nvt inf 0\nvt .2 .8\nvt .8 .8\nvn nan 0 0\nvn 0 0 1\n"
         "f 2/2/2 4/3/2 5/5/2\nf 4/3/2 7/6/2 5/5/2\nf 2/4/2 4/4/2 6/4/2\n",
         6, true},
        {"normal_not_finite", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt .2 .2\nvt .8 .2\nvt .2 .8\nvn 0 0 nan\nf 1/1/1 2/2/1 3/3/1\n", 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir folder;
        writeFile(folder.file("mesh.obj"), c.mesh);
        for (const AssetFormat format : {AssetFormat::Glb, AssetFormat::Gltf, AssetFormat::Usda, AssetFormat::ObjWithMaterials}) {
            AssetOptions options;
            options.format = format;
            options.textures = TileNames::forParts("<name>.<UDIM>.png");
            const TempDir out;
            const Result<AssetReport> written = writeAsset(folder.file("mesh.obj"), out.prefix(), options);
            ASSERT_TRUE(written.ok());
            EXPECT_EQ(written.value.unusedLinesLeftOut, c.linesLeftOut);
            const std::string text = readFile(written.value.files.front());
            if (format != AssetFormat::Usda) continue;
            for (const char* number : {"(nan", ", nan", "(-nan", ", -nan", "(inf", ", inf", "(-inf", ", -inf"}) {
                EXPECT_EQ(text.find(number), std::string::npos) << "a number that is not finite: " << number;
            }
            EXPECT_EQ(text.find("normal3f[] normals") != std::string::npos, c.usdNormals);
            exportFile(written.value.files.front(), c.name + ".usda");
            if (!exportFolder().empty()) {
                const tinyobj::ObjReader source = readObj(folder.file("mesh.obj"));
                exportUsdExpectation(exportFolder() + "/" + c.name + ".usda.expected.json", source, facesOf(source), byTile, false);
            }
        }
    }
}

// Names are the source's bytes; in glTF's JSON a byte that is not UTF-8 becomes U+FFFD.
TEST(Asset, WritesANameThatIsNotUtf8) {
    AssetOptions options;
    options.parts = TileNames::forParts("<material>_<UDIM>");
    const TempDir folder;
    writeFile(folder.file("mesh.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\nusemtl caf\xE9\nf 1/1 2/1 3/1\n");
    options.format = AssetFormat::Glb;
    const Result<AssetReport> written = writeAsset(folder.file("mesh.obj"), folder.prefix(), options);
    ASSERT_TRUE(written.ok());
    const tinygltf::Model model = loadGltf(folder.file("mesh.glb"));
    ASSERT_EQ(model.materials.size(), 1u);
    EXPECT_EQ(model.materials[0].name, "caf\xEF\xBF\xBD_1001");
    exportFile(folder.file("mesh.glb"), "not_utf8.glb");
}

// A comb, textured: one face of 2 teeth + 3 corners, every other one a dent.
std::string combMesh(int teeth) {
    std::string mesh = "vt 0.5 0.5\n";
    for (int k = 0; k < teeth; ++k) {
        mesh += "v " + std::to_string(2 * k) + " 0 0\nv " + std::to_string(2 * k + 1) + " " + (k % 2 == 0 ? "5" : "4") + " 0\n";
    }
    mesh += "v " + std::to_string(2 * teeth) + " 0 0\nv " + std::to_string(2 * teeth) + " -1 0\nv 0 -1 0\nf";
    for (int k = 2 * teeth + 3; k >= 1; --k) mesh += " " + std::to_string(k) + "/1";
    return mesh + "\n";
}

// A face that is not convex is ear clipped up to maxCornersToClip corners (256 by default) and
// fanned above, and said so; a stop request is heard between faces, and nothing is written.
TEST(Asset, ClipsFacesUpToTheLimitFansLargerOnesAndStopsWhenAsked) {
    struct Case {
        std::string name;
        int teeth;
        std::optional<std::size_t> limit;
        bool clipped;
    };
    const std::vector<Case> cases = {
        {"255 corners", 126, std::nullopt, true},  {"259 corners", 128, std::nullopt, false},
        {"259, allowed", 128, 259, true},          {"259, one fewer allowed", 128, 258, false},
        {"20,003 corners", 10000, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssetOptions options;
        if (c.limit) options.maxCornersToClip = *c.limit;
        const Result<AssetReport> written = writeGlbOf(combMesh(c.teeth), "comb_" + std::to_string(c.teeth), options);
        ASSERT_TRUE(written.ok());
        EXPECT_EQ(written.value.facesEarClipped, c.clipped ? 1u : 0u);
        EXPECT_EQ(written.value.facesFannedUnclipped, c.clipped ? 0u : 1u);
    }

    RunOptions stopping;
    int asked = 0;
    stopping.stopRequested = [&asked] { return ++asked > 1; };  // the reading goes on; the triangulation stops
    const TempDir folder;
    writeFile(folder.file("mesh.obj"), combMesh(10000));
    const Result<AssetReport> stopped = writeAsset(folder.file("mesh.obj"), folder.prefix(), AssetOptions{}, stopping);
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.errors.front().cause, make_error_code(Errc::stopped));
    EXPECT_EQ(listFolder(folder.path()), std::vector<std::string>{"mesh.obj"});
}

// The material library and the OBJ that names it are both written before either takes its name:
// a run that fails on the OBJ leaves the older pair as it was.
TEST(Asset, KeepsTheOlderPairWhenTheNewOneFails) {
    const TempDir folder;
    writeFile(folder.file("mesh.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\nf 1/1 2/1 3/1\n");
    AssetOptions options;
    options.format = AssetFormat::ObjWithMaterials;
    ASSERT_TRUE(writeAsset(folder.file("mesh.obj"), folder.prefix(), options).ok());
    const std::string obj = readFile(folder.file("mesh.materials.obj"));
    const std::string library = readFile(folder.file("mesh.materials.mtl"));
    writeFile(folder.file("mesh.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 1.5 0.5\nf 1/1 2/1 3/1\n");
    int asked = 0;
    RunOptions stopping;
    stopping.stopRequested = [&asked] { return ++asked > 1; };  // once the mesh is read: while the OBJ is written
    const Result<AssetReport> stopped = writeAsset(folder.file("mesh.obj"), folder.prefix(), options, stopping);
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(readFile(folder.file("mesh.materials.obj")), obj);
    EXPECT_EQ(readFile(folder.file("mesh.materials.mtl")), library);
    EXPECT_EQ(listFolder(folder.path()), (std::vector<std::string>{"mesh.materials.mtl", "mesh.materials.obj", "mesh.obj"}));
}

// OBJ readers take a material's and a library's name as one word: blanks become "_", and
// tinyobjloader then finds every face's material.
TEST(Asset, NamesObjMaterialsAndTheirLibraryWithoutBlanks) {
    const TempDir folder;
    writeFile(folder.file("my mesh.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\nusemtl second mat\nf 1/1 2/1 3/1\n");
    AssetOptions options;
    options.format = AssetFormat::ObjWithMaterials;
    options.parts = TileNames::forParts("<material>_<UDIM>");
    const Result<AssetReport> written = writeAsset(folder.file("my mesh.obj"), folder.prefix(), options);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value.files, (std::vector<std::string>{folder.file("my mesh.materials.obj"), folder.file("my_mesh.materials.mtl")}));
    const tinyobj::ObjReader reader = readObj(folder.file("my mesh.materials.obj"));
    ASSERT_EQ(reader.GetMaterials().size(), 1u);
    EXPECT_EQ(reader.GetMaterials()[0].name, "second_mat_1001");
    EXPECT_EQ(reader.GetShapes()[0].mesh.material_ids, std::vector<int>{0});
}

#if !defined(_WIN32)
// Bytes that end a line, or a word, in OBJ and MTL text for some reader: a line feed or any other
// control byte (tinyobjloader ends a line at NUL, others take a vertical tab or form feed for a
// blank), and a backslash at a line's end (the line goes on, for readers that join such lines).
std::string lineProblems(const std::string& text) {
    std::string problems;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        for (const char c : line) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) problems += "control byte in: " + line + "\n";
        }
        if (!line.empty() && line.back() == '\\') problems += "backslash at the end of: " + line + "\n";
        const std::string keyword = line.substr(0, line.find(' '));
        static const std::set<std::string> keywords = {"mtllib", "v", "vt", "vn", "usemtl", "f", "newmtl", "Kd", "map_Kd", ""};
        if (keywords.count(keyword) == 0) problems += "a line of its own: " + line + "\n";
        const bool oneWord = keyword == "mtllib" || keyword == "usemtl" || keyword == "newmtl";
        if (oneWord && line.find_first_of(" \t\\", keyword.size() + 1) != std::string::npos) problems += "not one word: " + line + "\n";
    }
    if (start != text.size()) problems += "no line feed at the end\n";
    return problems;
}

// Every name that goes into OBJ and MTL text is one word, or for a texture one line, there: a
// source whose file name holds line feeds, materials with a blank, a vertical tab or a
// backslash, and a texture template with them, still give a line per line and tinyobjloader
// finds each face's own material and texture. Names that meet once made so stay apart: a part
// whose name needed no change keeps it, and another takes a number after it.
TEST(Asset, MakesEveryNameInObjAndMtlTextOneWord) {
    const TempDir folder;
    const std::string source = folder.file("a\nmtllib evil.mtl\nb.obj");
    writeFile(source, "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\n"
                      "usemtl x y\nf 1/1 2/1 3/1\nusemtl x_y\nf 1/1 2/1 3/1\nusemtl c\vd\\\nf 1/1 2/1 3/1\n");
    AssetOptions options;
    options.format = AssetFormat::ObjWithMaterials;
    options.form.crlf = false;
    options.parts = TileNames::forParts("<UDIM>_<material>");
    options.textures = TileNames::forParts("<name>/<material>");
    const Result<AssetReport> written = writeAsset(source, folder.prefix(), options);
    ASSERT_TRUE(written.ok()) << written.errors.front().cause.message();
    const std::string library = folder.file("a_mtllib_evil.mtl_b.materials.mtl");
    EXPECT_EQ(written.value.files, (std::vector<std::string>{folder.file("a\nmtllib evil.mtl\nb.materials.obj"), library}));
    EXPECT_EQ(lineProblems(readFile(written.value.files[0])), "");
    EXPECT_EQ(lineProblems(readFile(library)), "");

    const tinyobj::ObjReader reader = readObj(written.value.files[0]);
    std::vector<std::string> faceMaterials, faceTextures;
    for (const tinyobj::shape_t& shape : reader.GetShapes()) {
        for (const int id : shape.mesh.material_ids) {
            ASSERT_GE(id, 0);
            faceMaterials.push_back(reader.GetMaterials()[static_cast<std::size_t>(id)].name);
            faceTextures.push_back(reader.GetMaterials()[static_cast<std::size_t>(id)].diffuse_texname);
        }
    }
    EXPECT_EQ(faceMaterials, (std::vector<std::string>{"1001_x_y_2", "1001_x_y", "1001_c_d_"}));
    EXPECT_EQ(faceTextures, (std::vector<std::string>{"a_mtllib evil.mtl_b/x y", "a_mtllib evil.mtl_b/x_y",
                                                      "a_mtllib evil.mtl_b/c_d_"}));
    EXPECT_EQ(reader.GetMaterials().size(), 3u);
}
#endif

// An element with several faults is refused for the same one by the one-file formats and by
// per-tile meshes: zero or counting back before the first line, of texture coordinates, then
// vertices, then normals; then past the last line in the same order.
TEST(Asset, RefusesAFaultyElementForTheFaultPerTileMeshesName) {
    using Kind = ElementProblem::Kind;
    using Of = ElementProblem::Of;
    const std::string start = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5\nvt 0.6 0.5\nvn 0 0 1\n";
    const struct {
        std::string face;
        ElementProblem problem;
    } cases[] = {
        {"f 0/0/1 2/1/1 3/2/1\n", {Kind::IndexZero, Of::TextureCoordinate, 0, 0}},
        {"f 1/1/0 0/1/1 3/2/1\n", {Kind::IndexZero, Of::Vertex, 0, 0}},
        {"f 1/9/1 -9/1/1 3/2/0\n", {Kind::IndexBeforeFirst, Of::Vertex, -9, 0}},
        {"f 1/1/5 9/2/1 3/2/1\n", {Kind::IndexPastLast, Of::Vertex, 9, 3}},
        {"f 1/1/-2 2/2/1 3/-3/1\n", {Kind::IndexBeforeFirst, Of::TextureCoordinate, -3, 0}},
        {"f 1/1/1 2/2/3 3/2/1\n", {Kind::IndexPastLast, Of::Normal, 3, 1}},
    };
    const auto expectProblem = [](const Error& error, const ElementProblem& expected) {
        EXPECT_EQ(error.cause, make_error_code(Errc::badElement));
        EXPECT_EQ(error.line, 7u);
        EXPECT_EQ(error.problem.kind, expected.kind);
        EXPECT_EQ(error.problem.of, expected.of);
        EXPECT_EQ(error.problem.index, expected.index);
        EXPECT_EQ(error.problem.count, expected.count);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        TempDir folder;
        writeFile(folder.file("output.obj"), start + c.face);
        SplitOptions meshes;
        meshes.mode = Mode::Meshes;
        const Result<Plan> planned = quorvane::plan(folder.file("output.obj"), folder.prefix(), meshes);
        ASSERT_EQ(planned.errors.size(), 1u);
        expectProblem(planned.errors.front(), c.problem);
        for (const AssetFormat format : {AssetFormat::Glb, AssetFormat::Usda, AssetFormat::ObjWithMaterials}) {
            AssetOptions options;
            options.format = format;
            const Result<AssetReport> asset = planAsset(folder.file("output.obj"), folder.prefix(), options);
            ASSERT_EQ(asset.errors.size(), 1u);
            expectProblem(asset.errors.front(), c.problem);
        }
    }
}

}  // namespace
}  // namespace quorvane::test
