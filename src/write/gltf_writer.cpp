// glTF 2.0 from the mesh in memory. The JSON is made with nlohmann-json: it escapes names
// correctly and prints each number in the shortest form that reads back to the same double, so
// a float's exact value (POSITION's bounds) survives. tinygltf would build the same JSON through
// a model of its own, one more copy of every array and no gain in exactness.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <utility>

#include "asset_file.h"
#include "asset_writers.h"
#include "plan/triangles.h"
#include "quorvane/version.h"

namespace quorvane {

namespace {

using Json = nlohmann::ordered_json;

constexpr int componentFloat = 5126;
constexpr int componentUnsignedInt = 5125;
constexpr int targetArrayBuffer = 34962;
constexpr int targetElementArrayBuffer = 34963;

// A vertex of a primitive: its lines, and (with the offset) the tile its coordinate moves from.
struct VertexKey {
    MeshCorner corner;
    TileCell tile = 0;
    friend bool operator==(const VertexKey& a, const VertexKey& b) {
        return a.corner.vertex == b.corner.vertex && a.corner.coordinate == b.corner.coordinate &&
               a.corner.normal == b.corner.normal && a.tile == b.tile;
    }
};

// Numbers the vertices of one primitive after another, each (v, vt, vn, tile) once. Looked up by
// its "v" line first: a list per line of the keys seen with it (most lines have one or two), its
// head valid only where the line's stamp is the primitive's, so that no table is cleared between
// primitives. Measured against a hash table of the keys: the whole glb 0.87 times the CPU, for 8
// bytes more per "v" line.
class VertexNumbers {
public:
    explicit VertexNumbers(std::size_t lines) : stamps_(lines, 0), heads_(lines, 0) {}

    void startPrimitive() {
        ++stamp_;
        entries_.clear();
    }

    // The key's number, and whether it is new (then it gets the next one, count).
    std::pair<std::uint32_t, bool> numberOf(const VertexKey& key, std::uint32_t count) {
        const std::uint32_t line = key.corner.vertex;
        if (stamps_[line] != stamp_) {
            stamps_[line] = stamp_;
            heads_[line] = noEntry;
        }
        for (std::uint32_t at = heads_[line]; at != noEntry; at = entries_[at].next) {
            if (entries_[at].key == key) return {entries_[at].number, false};
        }
        entries_.push_back({key, count, heads_[line]});
        heads_[line] = static_cast<std::uint32_t>(entries_.size() - 1);
        return {count, true};
    }

private:
    static constexpr std::uint32_t noEntry = std::numeric_limits<std::uint32_t>::max();
    struct Entry {
        VertexKey key;
        std::uint32_t number;
        std::uint32_t next;
    };
    std::vector<std::uint32_t> stamps_;
    std::vector<std::uint32_t> heads_;
    std::vector<Entry> entries_;
    std::uint32_t stamp_ = 0;
};

struct Primitive {
    std::vector<VertexKey> vertices;
    std::vector<std::uint32_t> indices;
    bool normals = false;
    bool coordinates = false;
    float min[3] = {};
    float max[3] = {};
};

// A part's triangles over its own vertices, each (v, vt, vn) once; nothing once a stop is asked
// for (asked before each face: a large one that is not convex takes a while).
std::optional<Primitive> primitiveOf(const MeshParts& mesh, const std::vector<std::uint32_t>& faces, std::size_t begin,
                                     std::size_t end, const AssetTarget& target, VertexNumbers& numbers, AssetReport& report) {
    const bool offset = target.options.offset;
    Primitive primitive;
    numbers.startPrimitive();
    std::vector<Vec3> polygon;
    std::vector<std::uint32_t> triangles;
    std::vector<std::uint32_t> corners;
    for (std::size_t at = begin; at < end; ++at) {
        if (target.options.stopRequested && target.options.stopRequested()) return std::nullopt;
        const std::uint32_t face = faces[at];
        const std::size_t first = mesh.faceStarts[face];
        const std::size_t count = mesh.cornersOf(face);
        polygon.clear();
        corners.clear();
        for (std::size_t k = first; k < first + count; ++k) {
            const MeshCorner& corner = mesh.corners[k];
            polygon.push_back(mesh.positions[corner.vertex]);
            const bool moves = offset && corner.coordinate != noMeshLine;
            const VertexKey key{corner, moves ? offsetCellOf(mesh, face) : cellOf(Tile{0, 0})};
            const auto [number, added] = numbers.numberOf(key, static_cast<std::uint32_t>(primitive.vertices.size()));
            if (added) primitive.vertices.push_back(key);
            corners.push_back(number);
        }
        triangles.clear();
        switch (triangulate(polygon, triangles)) {
        case Triangulation::Fan: break;
        case Triangulation::EarClipped: ++report.facesEarClipped; break;
        case Triangulation::FanOfTooManyCorners: ++report.facesFannedUnclipped; break;
        }
        for (const std::uint32_t k : triangles) primitive.indices.push_back(corners[k]);
    }
    return primitive;
}

double lengthOf(const Vec3& n) {
    return std::sqrt(static_cast<double>(n.x) * n.x + static_cast<double>(n.y) * n.y + static_cast<double>(n.z) * n.z);
}

// NORMAL where every corner has a normal of a length that can be made one.
bool normalsUsable(const MeshParts& mesh, const MeshPart& part, const Primitive& primitive) {
    if (!part.allHaveNormals) return false;
    return std::all_of(primitive.vertices.begin(), primitive.vertices.end(), [&](const VertexKey& key) {
        const double length = lengthOf(mesh.normals[key.corner.normal]);
        return std::isfinite(length) && length > 0.0;
    });
}

void findBounds(const MeshParts& mesh, Primitive& primitive) {
    for (int axis = 0; axis < 3; ++axis) {
        primitive.min[axis] = std::numeric_limits<float>::infinity();
        primitive.max[axis] = -std::numeric_limits<float>::infinity();
    }
    for (const VertexKey& key : primitive.vertices) {
        const Vec3& p = mesh.positions[key.corner.vertex];
        const float xyz[3] = {p.x, p.y, p.z};
        for (int axis = 0; axis < 3; ++axis) {
            primitive.min[axis] = std::min(primitive.min[axis], xyz[axis]);
            primitive.max[axis] = std::max(primitive.max[axis], xyz[axis]);
        }
    }
}

// The attribute arrays, as the buffer holds them.
std::vector<float> positionsOf(const MeshParts& mesh, const Primitive& primitive) {
    std::vector<float> out;
    out.reserve(primitive.vertices.size() * 3);
    for (const VertexKey& key : primitive.vertices) {
        const Vec3& p = mesh.positions[key.corner.vertex];
        out.insert(out.end(), {p.x, p.y, p.z});
    }
    return out;
}

std::vector<float> normalsOf(const MeshParts& mesh, const Primitive& primitive) {
    std::vector<float> out;
    out.reserve(primitive.vertices.size() * 3);
    for (const VertexKey& key : primitive.vertices) {
        const Vec3& n = mesh.normals[key.corner.normal];
        const double length = lengthOf(n);
        out.insert(out.end(), {static_cast<float>(n.x / length), static_cast<float>(n.y / length), static_cast<float>(n.z / length)});
    }
    return out;
}

std::vector<float> coordinatesOf(const MeshParts& mesh, const Primitive& primitive) {
    std::vector<float> out;
    out.reserve(primitive.vertices.size() * 2);
    for (const VertexKey& key : primitive.vertices) {
        if (key.corner.coordinate == noMeshLine) {
            out.insert(out.end(), {0.0f, 1.0f});
            continue;
        }
        const UvPair uv = mesh.coordinates[key.corner.coordinate];
        const Tile by = tileOfCell(key.tile);  // (0, 0) without the offset
        const double u = static_cast<double>(uv.u) - by.u;
        const double v = static_cast<double>(uv.v) - by.v;
        out.insert(out.end(), {static_cast<float>(u), static_cast<float>(1.0 - v)});
    }
    return out;
}

// The buffer, laid out as it is described: each array in turn, every one a whole number of
// 4-byte components, so each starts aligned.
class BufferLayout {
public:
    // Adds a view of the bytes and an accessor over it; the accessor's number.
    std::size_t add(Json& document, std::size_t bytes, int componentType, std::size_t count, const char* type, int target) {
        const std::size_t view = document["bufferViews"].size();
        document["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", length_}, {"byteLength", bytes}, {"target", target}});
        length_ += bytes;
        const std::size_t accessor = document["accessors"].size();
        document["accessors"].push_back({{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}});
        return accessor;
    }
    std::size_t length() const { return length_; }

private:
    std::size_t length_ = 0;
};

Json floats(const float* values, int count) {
    Json array = Json::array();
    for (int k = 0; k < count; ++k) array.push_back(static_cast<double>(values[k]));
    return array;
}

// The material of each part, and its texture where it has one; images are shared by file name.
void describeMaterials(Json& document, const MeshParts& mesh, const AssetTarget& target) {
    std::map<std::string, std::size_t> images;
    for (std::size_t part = 0; part < mesh.parts.size(); ++part) {
        Json material = {{"name", mesh.parts[part].name}};
        Json pbr = {{"metallicFactor", 0}};
        const std::string& texture = target.textures[part];
        if (!texture.empty()) {
            const auto [at, added] = images.emplace(texture, images.size());
            if (added) {
                document["images"].push_back({{"uri", uriOfFileName(texture)}});
                document["textures"].push_back({{"source", at->second}});
            }
            pbr = {{"baseColorTexture", {{"index", at->second}}}, {"metallicFactor", 0}};
        }
        material["pbrMetallicRoughness"] = std::move(pbr);
        document["materials"].push_back(std::move(material));
    }
}

struct Described {
    Json document;
    std::vector<Primitive> primitives;
    std::size_t bufferLength = 0;
};

// Every primitive, and the JSON that describes them; nothing once a stop is asked for.
std::optional<Described> describe(const MeshParts& mesh, const std::vector<std::uint32_t>& faces, const AssetTarget& target,
                                  AssetReport& report) {
    Described out;
    Json& document = out.document;
    document["asset"] = {{"generator", "quorvane " QUORVANE_VERSION_STRING}, {"version", "2.0"}};
    document["scene"] = 0;
    document["scenes"] = Json::array({{{"nodes", {0}}}});
    document["nodes"] = Json::array({{{"name", target.name}, {"mesh", 0}}});
    document["bufferViews"] = Json::array();
    document["accessors"] = Json::array();
    Json primitives = Json::array();
    BufferLayout layout;
    VertexNumbers numbers(mesh.positions.size());
    std::size_t begin = 0;
    for (std::size_t part = 0; part < mesh.parts.size(); ++part) {
        const std::size_t end = begin + mesh.parts[part].faces;
        std::optional<Primitive> made = primitiveOf(mesh, faces, begin, end, target, numbers, report);
        if (!made) return std::nullopt;
        Primitive& primitive = *made;
        begin = end;
        primitive.normals = normalsUsable(mesh, mesh.parts[part], primitive);
        primitive.coordinates = mesh.parts[part].textured;
        findBounds(mesh, primitive);
        const std::size_t vertices = primitive.vertices.size();
        Json attributes;
        attributes["POSITION"] = layout.add(document, vertices * 12, componentFloat, vertices, "VEC3", targetArrayBuffer);
        Json& position = document["accessors"].back();
        position["min"] = floats(primitive.min, 3);
        position["max"] = floats(primitive.max, 3);
        if (primitive.normals) {
            attributes["NORMAL"] = layout.add(document, vertices * 12, componentFloat, vertices, "VEC3", targetArrayBuffer);
        }
        if (primitive.coordinates) {
            attributes["TEXCOORD_0"] = layout.add(document, vertices * 8, componentFloat, vertices, "VEC2", targetArrayBuffer);
        }
        const std::size_t indices = primitive.indices.size();
        const std::size_t indexAccessor =
            layout.add(document, indices * 4, componentUnsignedInt, indices, "SCALAR", targetElementArrayBuffer);
        primitives.push_back({{"attributes", std::move(attributes)}, {"indices", indexAccessor}, {"material", part}});
        out.primitives.push_back(std::move(primitive));
    }
    document["meshes"] = Json::array({{{"name", target.name}, {"primitives", std::move(primitives)}}});
    describeMaterials(document, mesh, target);
    out.bufferLength = layout.length();
    return out;
}

// The JSON's text. Names are the source's bytes, which need not be UTF-8: a byte that is not
// becomes U+FFFD, as the face report's JSON writes it.
std::string textOf(const Json& document, int indent) {
    return document.dump(indent, '\t', false, Json::error_handler_t::replace);
}

template <class T>
void putArray(AssetSink& sink, const std::vector<T>& values) {
    sink.put(std::string_view(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T)));
}

// glTF's buffers are little-endian, as every machine the library is built for.
static_assert(std::numeric_limits<float>::is_iec559);

void putBuffer(AssetSink& sink, const MeshParts& mesh, const std::vector<Primitive>& primitives) {
    for (const Primitive& primitive : primitives) {
        putArray(sink, positionsOf(mesh, primitive));
        if (primitive.normals) putArray(sink, normalsOf(mesh, primitive));
        if (primitive.coordinates) putArray(sink, coordinatesOf(mesh, primitive));
        putArray(sink, primitive.indices);
    }
}

void putLittleEndian32(AssetSink& sink, std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
    sink.put(std::string_view(bytes, 4));
}

std::size_t paddedTo4(std::size_t size) { return (size + 3) / 4 * 4; }

Result<void> writeBinary(const MeshParts& mesh, Described& described, const AssetTarget& target) {
    described.document["buffers"] = Json::array({{{"byteLength", described.bufferLength}}});
    std::string json = textOf(described.document, -1);
    json.append(paddedTo4(json.size()) - json.size(), ' ');
    const std::size_t binLength = paddedTo4(described.bufferLength);
    const std::size_t total = 12 + 8 + json.size() + 8 + binLength;
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        return failure(Error{Error::Step::WriteOutput, target.files[0], std::make_error_code(std::errc::file_too_large)});
    }
    return writeAssetFile(target.files[0], target.source.path(), target.options.syncToDisk, [&](AssetSink& sink) {
        sink.put("glTF");
        putLittleEndian32(sink, 2);
        putLittleEndian32(sink, static_cast<std::uint32_t>(total));
        putLittleEndian32(sink, static_cast<std::uint32_t>(json.size()));
        sink.put("JSON");
        sink.put(json);
        putLittleEndian32(sink, static_cast<std::uint32_t>(binLength));
        sink.put(std::string_view("BIN\0", 4));
        putBuffer(sink, mesh, described.primitives);
        sink.put(std::string_view("\0\0\0", binLength - described.bufferLength));
        return Result<void>{};
    });
}

Result<void> writeSeparate(const MeshParts& mesh, Described& described, const AssetTarget& target) {
    const std::string& gltfPath = target.files[0];
    const std::string& binPath = target.files[1];
    const std::string binName(fileNameOf(binPath));
    described.document["buffers"] = Json::array({{{"byteLength", described.bufferLength}, {"uri", uriOfFileName(binName)}}});
    return writeAssetFiles(
        binPath, gltfPath, target.source.path(), target.options.syncToDisk,
        [&](AssetSink& sink) {
            putBuffer(sink, mesh, described.primitives);
            return Result<void>{};
        },
        [&](AssetSink& sink) {
            sink.put(textOf(described.document, 1));
            sink.put("\n");
            return Result<void>{};
        });
}

}  // namespace

std::string uriOfFileName(const std::string& name) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                           std::strchr("-._~/", c) != nullptr;
        if (plain && byte != 0) {
            uri += c;
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 0xF];
        }
    }
    return uri;
}

Result<void> writeGltf(const MeshParts& mesh, const std::vector<std::uint32_t>& faces, const AssetTarget& target,
                       bool binary, AssetReport& report) {
    std::optional<Described> described = describe(mesh, faces, target, report);
    if (!described) return failure(Error{Error::Step::ReadSource, target.source.path(), Errc::stopped});
    return binary ? writeBinary(mesh, *described, target) : writeSeparate(mesh, *described, target);
}

}  // namespace quorvane
