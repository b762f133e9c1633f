// glTF 2.0 from the mesh in memory. The JSON's strings and numbers are nlohmann-json's: it
// escapes names correctly and prints each number in the shortest form that reads back to the
// same double, so a float's exact value (POSITION's bounds) survives. The document is put out
// as it is made, never held whole (tinygltf would build it through a model of its own, one more
// copy of every array).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "asset_file.h"
#include "asset_writers.h"
#include "triangles.h"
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
    LargeVector<std::uint32_t> stamps_;
    LargeVector<std::uint32_t> heads_;
    LargeVector<Entry> entries_;
    std::uint32_t stamp_ = 0;
};

// Every part's primitive, one after another in two arrays, and what the JSON says of each: no
// allocation of its own per part, so that a part costs about 50 bytes here.
struct PrimitiveSpan {
    std::size_t vertexEnd = 0;  // past its last vertex in Primitives::vertices; the previous span's is its first
    std::size_t indexEnd = 0;   // likewise in Primitives::indices
    float min[3] = {};
    float max[3] = {};
    bool normals = false;
    bool coordinates = false;
};

struct Primitives {
    LargeVector<VertexKey> vertices;     // each primitive's, in the order they are numbered
    LargeVector<std::uint32_t> indices;  // each primitive's, numbered within it from 0
    std::vector<PrimitiveSpan> spans;    // one per part
};

struct SpanRange {
    std::size_t vertexBegin, vertexEnd, indexBegin, indexEnd;
    std::size_t vertices() const { return vertexEnd - vertexBegin; }
    std::size_t indices() const { return indexEnd - indexBegin; }
};

SpanRange rangeOf(const Primitives& primitives, std::size_t part) {
    const PrimitiveSpan* before = part == 0 ? nullptr : &primitives.spans[part - 1];
    return {before ? before->vertexEnd : 0, primitives.spans[part].vertexEnd, before ? before->indexEnd : 0,
            primitives.spans[part].indexEnd};
}

// Appends a part's triangles over its own vertices, each (v, vt, vn) once; false once a stop is
// asked for (asked before each face: a large one that is not convex takes a while).
bool addPrimitive(const MeshParts& mesh, const std::vector<std::uint32_t>& faces, std::size_t begin, std::size_t end,
                  const AssetTarget& target, VertexNumbers& numbers, Primitives& primitives, AssetReport& report) {
    const bool offset = target.options.form.offset;
    const std::size_t first = primitives.vertices.size();
    numbers.startPrimitive();
    std::vector<Vec3> polygon;
    std::vector<std::uint32_t> triangles;
    std::vector<std::uint32_t> corners;
    for (std::size_t at = begin; at < end; ++at) {
        if (target.run.stopRequested && target.run.stopRequested()) return false;
        const std::uint32_t face = faces[at];
        polygon.clear();
        corners.clear();
        for (std::size_t k = mesh.faceStarts[face]; k < mesh.faceStarts[face + 1]; ++k) {
            const MeshCorner& corner = mesh.corners[k];
            polygon.push_back(mesh.positions[corner.vertex]);
            const bool moves = offset && corner.coordinate != noMeshLine;
            const VertexKey key{corner, moves ? offsetCellOf(mesh, face) : cellOf(Tile{0, 0})};
            const auto [number, added] = numbers.numberOf(key, static_cast<std::uint32_t>(primitives.vertices.size() - first));
            if (added) primitives.vertices.push_back(key);
            corners.push_back(number);
        }
        triangles.clear();
        switch (triangulate(polygon, triangles, target.options.maxCornersToClip)) {
        case Triangulation::Fan: break;
        case Triangulation::EarClipped: ++report.facesEarClipped; break;
        case Triangulation::FannedUnclipped: ++report.facesFannedUnclipped; break;
        }
        for (const std::uint32_t k : triangles) primitives.indices.push_back(corners[k]);
    }
    return true;
}

double lengthOf(const Vec3& n) {
    return std::sqrt(static_cast<double>(n.x) * n.x + static_cast<double>(n.y) * n.y + static_cast<double>(n.z) * n.z);
}

// NORMAL where every corner has a normal of a length that can be made one.
bool normalsUsable(const MeshParts& mesh, const MeshPart& part, const Primitives& primitives, const SpanRange& range) {
    if (!part.allHaveNormals) return false;
    return std::all_of(primitives.vertices.begin() + static_cast<std::ptrdiff_t>(range.vertexBegin),
                       primitives.vertices.begin() + static_cast<std::ptrdiff_t>(range.vertexEnd), [&](const VertexKey& key) {
                           const double length = lengthOf(mesh.normals[key.corner.normal]);
                           return std::isfinite(length) && length > 0.0;
                       });
}

void findBounds(const MeshParts& mesh, const Primitives& primitives, const SpanRange& range, PrimitiveSpan& span) {
    for (int axis = 0; axis < 3; ++axis) {
        span.min[axis] = std::numeric_limits<float>::infinity();
        span.max[axis] = -std::numeric_limits<float>::infinity();
    }
    for (std::size_t k = range.vertexBegin; k < range.vertexEnd; ++k) {
        const Vec3& p = mesh.positions[primitives.vertices[k].corner.vertex];
        const float xyz[3] = {p.x, p.y, p.z};
        for (int axis = 0; axis < 3; ++axis) {
            span.min[axis] = std::min(span.min[axis], xyz[axis]);
            span.max[axis] = std::max(span.max[axis], xyz[axis]);
        }
    }
}

// Every part's primitive; nothing once a stop is asked for.
std::optional<Primitives> makePrimitives(const MeshParts& mesh, const std::vector<std::uint32_t>& faces, const AssetTarget& target,
                                         AssetReport& report) {
    Primitives primitives;
    primitives.spans.reserve(mesh.parts.size());
    VertexNumbers numbers(mesh.positions.size());
    std::size_t begin = 0;
    for (std::size_t part = 0; part < mesh.parts.size(); ++part) {
        const std::size_t end = begin + mesh.parts[part].faces;
        if (!addPrimitive(mesh, faces, begin, end, target, numbers, primitives, report)) return std::nullopt;
        begin = end;
        PrimitiveSpan& span = primitives.spans.emplace_back();
        span.vertexEnd = primitives.vertices.size();
        span.indexEnd = primitives.indices.size();
        const SpanRange range = rangeOf(primitives, part);
        span.normals = normalsUsable(mesh, mesh.parts[part], primitives, range);
        span.coordinates = mesh.parts[part].textured;
        findBounds(mesh, primitives, range, span);
    }
    return primitives;
}

// The attribute arrays of one primitive, as the buffer holds them.
LargeVector<float> positionsOf(const MeshParts& mesh, const Primitives& primitives, const SpanRange& range) {
    LargeVector<float> out;
    out.reserve(range.vertices() * 3);
    for (std::size_t k = range.vertexBegin; k < range.vertexEnd; ++k) {
        const Vec3& p = mesh.positions[primitives.vertices[k].corner.vertex];
        out.insert(out.end(), {p.x, p.y, p.z});
    }
    return out;
}

LargeVector<float> normalsOf(const MeshParts& mesh, const Primitives& primitives, const SpanRange& range) {
    LargeVector<float> out;
    out.reserve(range.vertices() * 3);
    for (std::size_t k = range.vertexBegin; k < range.vertexEnd; ++k) {
        const Vec3& n = mesh.normals[primitives.vertices[k].corner.normal];
        const double length = lengthOf(n);
        out.insert(out.end(), {static_cast<float>(n.x / length), static_cast<float>(n.y / length), static_cast<float>(n.z / length)});
    }
    return out;
}

LargeVector<float> coordinatesOf(const MeshParts& mesh, const Primitives& primitives, const SpanRange& range) {
    LargeVector<float> out;
    out.reserve(range.vertices() * 2);
    for (std::size_t k = range.vertexBegin; k < range.vertexEnd; ++k) {
        const VertexKey& key = primitives.vertices[k];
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

// The images of the parts' textures, one per file name in the order first used: each part's
// image (noImage for none) and each image's first part. Found by sorting the parts by name, not
// through a table of names.
constexpr std::uint32_t noImage = std::numeric_limits<std::uint32_t>::max();

struct Images {
    std::vector<std::uint32_t> ofPart;
    std::vector<std::uint32_t> firstPart;
};

Images imagesOf(const std::vector<std::string>& textures) {
    Images images;
    images.ofPart.assign(textures.size(), noImage);
    std::vector<std::uint32_t> byName;
    for (std::uint32_t part = 0; part < textures.size(); ++part) {
        if (!textures[part].empty()) byName.push_back(part);
    }
    std::stable_sort(byName.begin(), byName.end(), [&](std::uint32_t a, std::uint32_t b) { return textures[a] < textures[b]; });
    for (std::size_t k = 0; k < byName.size(); ++k) {
        const bool first = k == 0 || textures[byName[k]] != textures[byName[k - 1]];
        if (first) images.firstPart.push_back(byName[k]);  // the name's first part: the sort is stable
    }
    std::sort(images.firstPart.begin(), images.firstPart.end());
    for (std::uint32_t image = 0; image < images.firstPart.size(); ++image) images.ofPart[images.firstPart[image]] = image;
    for (std::size_t k = 1; k < byName.size(); ++k) {
        if (textures[byName[k]] == textures[byName[k - 1]]) images.ofPart[byName[k]] = images.ofPart[byName[k - 1]];
    }
    return images;
}

// JSON text put out as it is made, in pieces of about 64 KiB, printed as nlohmann-json's dump
// prints a whole document (compact, or a tab for each level), so that no document is held: the
// JSON has a few hundred bytes a part. Its numbers and strings are nlohmann-json's own text.
class JsonText {
public:
    JsonText(std::function<void(std::string_view)> out, bool pretty) : out_(std::move(out)), pretty_(pretty) {}
    JsonText(const JsonText&) = delete;
    JsonText& operator=(const JsonText&) = delete;

    // Hands on what is left; once the document is complete.
    void flush() {
        out_(text_);
        text_.clear();
    }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(std::string_view name) {
        startElement();
        put("\"");
        put(name);
        put(pretty_ ? "\": " : "\":");
        afterKey_ = true;
    }
    void number(std::uint64_t value) {
        char digits[24];
        startValue();
        put(std::string_view(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits)));
    }
    void number(double value) {
        startValue();
        put(Json(value).dump());
    }
    // Names are the source's bytes, which need not be UTF-8: a byte that is not becomes U+FFFD,
    // as the face report's JSON writes it.
    void string(const std::string& text) {
        startValue();
        put(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
    }

private:
    void open(char bracket) {
        startValue();
        put(std::string_view(&bracket, 1));
        empty_.push_back(true);
    }
    void close(char bracket) {
        const bool empty = empty_.back();
        empty_.pop_back();
        if (!empty) newLine();
        put(std::string_view(&bracket, 1));
    }
    // A value: after its key, or as an array's next element.
    void startValue() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!empty_.empty()) startElement();
    }
    void startElement() {
        if (!empty_.back()) put(",");
        empty_.back() = false;
        newLine();
    }
    void newLine() {
        if (!pretty_) return;
        put("\n");
        for (std::size_t level = 0; level < empty_.size(); ++level) put("\t");
    }

    void put(std::string_view text) {
        text_ += text;
        if (text_.size() >= (std::size_t{1} << 16)) flush();
    }

    std::function<void(std::string_view)> out_;
    std::string text_;
    bool pretty_;
    std::vector<bool> empty_;  // for each open object or array: nothing in it yet
    bool afterKey_ = false;
};

struct Described {
    Primitives primitives;
    Images images;
    std::size_t bufferLength = 0;
};

// The buffer, laid out as it is described: each array in turn, every one a whole number of
// 4-byte components, so each starts aligned. A view for each accessor, of the same number.
struct BufferView {
    std::size_t bytes;
    int componentType;
    const char* type;
    std::size_t components;
    int target;
};

// A primitive's arrays in the buffer's order: POSITION, NORMAL, TEXCOORD_0, indices.
std::vector<BufferView> viewsOf(const PrimitiveSpan& span, const SpanRange& range) {
    const std::size_t vertices = range.vertices();
    std::vector<BufferView> views{{vertices * 12, componentFloat, "VEC3", vertices, targetArrayBuffer}};
    if (span.normals) views.push_back({vertices * 12, componentFloat, "VEC3", vertices, targetArrayBuffer});
    if (span.coordinates) views.push_back({vertices * 8, componentFloat, "VEC2", vertices, targetArrayBuffer});
    views.push_back({range.indices() * 4, componentUnsignedInt, "SCALAR", range.indices(), targetElementArrayBuffer});
    return views;
}

void putFloats(JsonText& json, const float* values) {
    json.beginArray();
    for (int k = 0; k < 3; ++k) json.number(static_cast<double>(values[k]));
    json.endArray();
}

void putBufferViews(JsonText& json, const Described& described) {
    json.key("bufferViews");
    json.beginArray();
    std::size_t offset = 0;
    for (std::size_t part = 0; part < described.primitives.spans.size(); ++part) {
        for (const BufferView& view : viewsOf(described.primitives.spans[part], rangeOf(described.primitives, part))) {
            json.beginObject();
            json.key("buffer");
            json.number(std::uint64_t{0});
            json.key("byteOffset");
            json.number(std::uint64_t{offset});
            json.key("byteLength");
            json.number(std::uint64_t{view.bytes});
            json.key("target");
            json.number(static_cast<std::uint64_t>(view.target));
            json.endObject();
            offset += view.bytes;
        }
    }
    json.endArray();
}

void putAccessors(JsonText& json, const Described& described) {
    json.key("accessors");
    json.beginArray();
    std::size_t number = 0;
    for (std::size_t part = 0; part < described.primitives.spans.size(); ++part) {
        const PrimitiveSpan& span = described.primitives.spans[part];
        bool position = true;
        for (const BufferView& view : viewsOf(span, rangeOf(described.primitives, part))) {
            json.beginObject();
            json.key("bufferView");
            json.number(std::uint64_t{number++});
            json.key("componentType");
            json.number(static_cast<std::uint64_t>(view.componentType));
            json.key("count");
            json.number(std::uint64_t{view.components});
            json.key("type");
            json.string(view.type);
            if (position) {
                json.key("min");
                putFloats(json, span.min);
                json.key("max");
                putFloats(json, span.max);
                position = false;
            }
            json.endObject();
        }
    }
    json.endArray();
}

void putMesh(JsonText& json, const Described& described, const AssetTarget& target) {
    json.key("meshes");
    json.beginArray();
    json.beginObject();
    json.key("name");
    json.string(target.name);
    json.key("primitives");
    json.beginArray();
    std::size_t accessor = 0;
    for (std::size_t part = 0; part < described.primitives.spans.size(); ++part) {
        const PrimitiveSpan& span = described.primitives.spans[part];
        json.beginObject();
        json.key("attributes");
        json.beginObject();
        json.key("POSITION");
        json.number(std::uint64_t{accessor++});
        if (span.normals) {
            json.key("NORMAL");
            json.number(std::uint64_t{accessor++});
        }
        if (span.coordinates) {
            json.key("TEXCOORD_0");
            json.number(std::uint64_t{accessor++});
        }
        json.endObject();
        json.key("indices");
        json.number(std::uint64_t{accessor++});
        json.key("material");
        json.number(std::uint64_t{part});
        json.endObject();
    }
    json.endArray();
    json.endObject();
    json.endArray();
}

// The material of each part, its texture where it has one; materials are not metallic.
void putMaterials(JsonText& json, const MeshParts& mesh, const Described& described) {
    json.key("materials");
    json.beginArray();
    for (std::size_t part = 0; part < mesh.parts.size(); ++part) {
        json.beginObject();
        json.key("name");
        json.string(mesh.parts[part].name);
        json.key("pbrMetallicRoughness");
        json.beginObject();
        if (const std::uint32_t image = described.images.ofPart[part]; image != noImage) {
            json.key("baseColorTexture");
            json.beginObject();
            json.key("index");
            json.number(std::uint64_t{image});
            json.endObject();
        }
        json.key("metallicFactor");
        json.number(std::uint64_t{0});
        json.endObject();
        json.endObject();
    }
    json.endArray();
}

// Images are shared by file name; a texture for each, of the same number.
void putImages(JsonText& json, const Described& described, const AssetTarget& target) {
    if (described.images.firstPart.empty()) return;
    json.key("images");
    json.beginArray();
    for (const std::uint32_t part : described.images.firstPart) {
        json.beginObject();
        json.key("uri");
        json.string(uriOfFileName(target.textures[part]));
        json.endObject();
    }
    json.endArray();
    json.key("textures");
    json.beginArray();
    for (std::size_t image = 0; image < described.images.firstPart.size(); ++image) {
        json.beginObject();
        json.key("source");
        json.number(std::uint64_t{image});
        json.endObject();
    }
    json.endArray();
}

// The whole JSON document; images and textures before the materials that use them.
void putDocument(JsonText& json, const MeshParts& mesh, const Described& described, const AssetTarget& target,
                 const std::string& bufferUri) {
    json.beginObject();
    json.key("asset");
    json.beginObject();
    json.key("generator");
    json.string("quorvane " QUORVANE_VERSION_STRING);
    json.key("version");
    json.string("2.0");
    json.endObject();
    json.key("scene");
    json.number(std::uint64_t{0});
    json.key("scenes");
    json.beginArray();
    json.beginObject();
    json.key("nodes");
    json.beginArray();
    json.number(std::uint64_t{0});
    json.endArray();
    json.endObject();
    json.endArray();
    json.key("nodes");
    json.beginArray();
    json.beginObject();
    json.key("name");
    json.string(target.name);
    json.key("mesh");
    json.number(std::uint64_t{0});
    json.endObject();
    json.endArray();
    putBufferViews(json, described);
    putAccessors(json, described);
    putMesh(json, described, target);
    putImages(json, described, target);
    putMaterials(json, mesh, described);
    json.key("buffers");
    json.beginArray();
    json.beginObject();
    json.key("byteLength");
    json.number(std::uint64_t{described.bufferLength});
    if (!bufferUri.empty()) {
        json.key("uri");
        json.string(bufferUri);
    }
    json.endObject();
    json.endArray();
    json.endObject();
}

std::size_t bufferLengthOf(const Primitives& primitives) {
    std::size_t length = 0;
    for (std::size_t part = 0; part < primitives.spans.size(); ++part) {
        for (const BufferView& view : viewsOf(primitives.spans[part], rangeOf(primitives, part))) length += view.bytes;
    }
    return length;
}

// Every primitive, and what the JSON needs besides the parts; nothing once a stop is asked for.
std::optional<Described> describe(const MeshParts& mesh, const std::vector<std::uint32_t>& faces, const AssetTarget& target,
                                  AssetReport& report) {
    std::optional<Primitives> primitives = makePrimitives(mesh, faces, target, report);
    if (!primitives) return std::nullopt;
    Described described{std::move(*primitives), imagesOf(target.textures)};
    described.bufferLength = bufferLengthOf(described.primitives);
    return described;
}

template <class T>
void putArray(AssetSink& sink, const LargeVector<T>& values) {
    sink.put(std::string_view(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T)));
}

// glTF's buffers are little-endian, as every machine the library is built for.
static_assert(std::numeric_limits<float>::is_iec559);

void putBuffer(AssetSink& sink, const MeshParts& mesh, const Primitives& primitives) {
    for (std::size_t part = 0; part < primitives.spans.size(); ++part) {
        const PrimitiveSpan& span = primitives.spans[part];
        const SpanRange range = rangeOf(primitives, part);
        putArray(sink, positionsOf(mesh, primitives, range));
        if (span.normals) putArray(sink, normalsOf(mesh, primitives, range));
        if (span.coordinates) putArray(sink, coordinatesOf(mesh, primitives, range));
        sink.put(std::string_view(reinterpret_cast<const char*>(primitives.indices.data() + range.indexBegin),
                                  range.indices() * sizeof(std::uint32_t)));
    }
}

void putLittleEndian32(AssetSink& sink, std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
    sink.put(std::string_view(bytes, 4));
}

std::size_t paddedTo4(std::size_t size) { return (size + 3) / 4 * 4; }

// The GLB's chunk lengths come first: the JSON is made twice, once only to count its bytes.
Result<void> writeBinary(const MeshParts& mesh, const Described& described, const AssetTarget& target) {
    std::size_t jsonLength = 0;
    JsonText counting([&](std::string_view text) { jsonLength += text.size(); }, false);
    putDocument(counting, mesh, described, target, "");
    counting.flush();
    const std::size_t jsonChunk = paddedTo4(jsonLength);
    const std::size_t binLength = paddedTo4(described.bufferLength);
    const std::size_t total = 12 + 8 + jsonChunk + 8 + binLength;
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        return failure(Error{Error::Step::WriteOutput, target.files[0], std::make_error_code(std::errc::file_too_large)});
    }
    return writeAssetFile(target.files[0], target.source.path(), target.run.syncToDisk, [&](AssetSink& sink) {
        sink.put("glTF");
        putLittleEndian32(sink, 2);
        putLittleEndian32(sink, static_cast<std::uint32_t>(total));
        putLittleEndian32(sink, static_cast<std::uint32_t>(jsonChunk));
        sink.put("JSON");
        JsonText json([&](std::string_view text) { sink.put(text); }, false);
        putDocument(json, mesh, described, target, "");
        json.flush();
        sink.put(std::string_view("   ", jsonChunk - jsonLength));
        putLittleEndian32(sink, static_cast<std::uint32_t>(binLength));
        sink.put(std::string_view("BIN\0", 4));
        putBuffer(sink, mesh, described.primitives);
        sink.put(std::string_view("\0\0\0", binLength - described.bufferLength));
        return Result<void>{};
    });
}

Result<void> writeSeparate(const MeshParts& mesh, const Described& described, const AssetTarget& target) {
    const std::string& gltfPath = target.files[0];
    const std::string& binPath = target.files[1];
    const std::string binName(fileNameOf(binPath));
    return writeAssetFiles(
        binPath, gltfPath, target.source.path(), target.run.syncToDisk,
        [&](AssetSink& sink) {
            putBuffer(sink, mesh, described.primitives);
            return Result<void>{};
        },
        [&](AssetSink& sink) {
            JsonText json([&](std::string_view text) { sink.put(text); }, true);
            putDocument(json, mesh, described, target, uriOfFileName(binName));
            json.flush();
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
