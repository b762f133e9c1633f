// USD ASCII from the mesh in memory: one Mesh over the "v" lines its faces use, its faces as
// polygons, and a GeomSubset per part in the family "materialBind": UsdShade honours a binding
// on a subset only in that family, and OpenUSD's imaging reads no other. Written by hand: the
// subset of the format is small, and its numbers are printed as the shortest text that reads
// back to the same float.
#include <charconv>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "asset_file.h"
#include "asset_writers.h"

namespace quorvane {

namespace {

// Text gathered and handed to the file in large pieces.
class UsdText {
public:
    explicit UsdText(AssetSink& sink) : sink_(sink) {}
    ~UsdText() { flush(); }
    UsdText(const UsdText&) = delete;
    UsdText& operator=(const UsdText&) = delete;

    UsdText& operator<<(std::string_view text) {
        text_ += text;
        if (text_.size() >= (std::size_t{1} << 20)) flush();
        return *this;
    }
    UsdText& number(float value) {
        char digits[32];
        text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return *this;
    }
    UsdText& number(std::uint64_t value) {
        char digits[24];
        text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return *this;
    }
    void flush() {
        sink_.put(text_);
        text_.clear();
    }

private:
    AssetSink& sink_;
    std::string text_;
};

// A prim's name: letters, digits and "_", not starting with a digit; each other byte becomes
// "_", and a name already taken gets "_2", "_3"...
class PrimNames {
public:
    std::string of(const std::string& wanted) {
        std::string name = wanted.empty() ? "_" : wanted;
        for (char& c : name) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            if (!plain) c = '_';
        }
        if (name[0] >= '0' && name[0] <= '9') name = '_' + name;
        std::string unique = name;
        for (int k = 2; !taken_.insert(unique).second; ++k) unique = name + "_" + std::to_string(k);
        return unique;
    }

private:
    std::unordered_set<std::string> taken_;
};

// A string as USD quotes it.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + '"';
}

// The length of the UTF-8 character at the start of text, or 0 where none starts (a byte that
// is not UTF-8, an overlong form, a surrogate, past U+10FFFF).
std::size_t utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(k) & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

// A path as USD allows it in an asset path: UTF-8 without control characters (C0, DEL, C1);
// each of those, and each byte that is not UTF-8, becomes "_". A line feed would end the line.
std::string withoutControls(std::string_view path) {
    std::string safe;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t length = utf8Length(path.substr(at));
        const auto lead = static_cast<unsigned char>(path[at]);
        const bool control = lead < 0x20 || lead == 0x7F || (lead == 0xC2 && length == 2 && static_cast<unsigned char>(path[at + 1]) < 0xA0);
        if (length == 0 || control) {
            safe += '_';
            at += length == 0 ? 1 : length;
        } else {
            safe.append(path.substr(at, length));
            at += length;
        }
    }
    return safe;
}

// An asset path: @path@, or @@@path@@@ where the path holds an "@" (and "\@@@" for each "@@@").
std::string assetPath(const std::string& wanted) {
    const std::string path = withoutControls(wanted);
    if (path.find('@') == std::string::npos) return "@" + path + "@";
    std::string escaped;
    for (std::size_t at = 0; at < path.size(); ++at) {
        if (path.compare(at, 3, "@@@") == 0) {
            escaped += "\\@@@";
            at += 2;
        } else {
            escaped += path[at];
        }
    }
    return "@@@" + escaped + "@@@";
}

// The lines of a kind that the faces kept use, numbered from 0 in source order; noMeshLine for
// the rest. A line of no face, or of a face left out, never reaches the file: its number need
// not be one USD can hold.
std::vector<std::uint32_t> usedLineNumbers(const MeshParts& mesh, std::uint32_t MeshCorner::*line, std::size_t lines) {
    std::vector<std::uint32_t> numbers(lines, noMeshLine);
    for (std::size_t face = 0; face < mesh.faces(); ++face) {
        if (!mesh.kept(face)) continue;
        for (std::size_t k = mesh.faceStarts[face]; k < mesh.faceStarts[face + 1]; ++k) {
            const std::uint32_t used = mesh.corners[k].*line;
            if (used != noMeshLine) numbers[used] = 0;
        }
    }
    std::uint32_t next = 0;
    for (std::uint32_t& number : numbers) {
        if (number != noMeshLine) number = next++;
    }
    return numbers;
}

void putPoints(UsdText& out, const MeshParts& mesh, const std::vector<std::uint32_t>& pointNumbers) {
    out << "    point3f[] points = [";
    bool first = true;
    for (std::size_t line = 0; line < mesh.positions.size(); ++line) {
        if (pointNumbers[line] == noMeshLine) continue;
        const Vec3& p = mesh.positions[line];
        out << (first ? "(" : ", (");
        out.number(p.x) << ", ";
        out.number(p.y) << ", ";
        out.number(p.z) << ")";
        first = false;
    }
    out << "]\n";
}

void putTopology(UsdText& out, const MeshParts& mesh, const std::vector<std::uint32_t>& pointNumbers) {
    out << "    int[] faceVertexCounts = [";
    bool first = true;
    for (std::size_t face = 0; face < mesh.faces(); ++face) {
        if (!mesh.kept(face)) continue;
        out << (first ? "" : ", ");
        out.number(std::uint64_t{mesh.cornersOf(face)});
        first = false;
    }
    out << "]\n    int[] faceVertexIndices = [";
    first = true;
    for (std::size_t face = 0; face < mesh.faces(); ++face) {
        if (!mesh.kept(face)) continue;
        for (std::size_t k = mesh.faceStarts[face]; k < mesh.faceStarts[face + 1]; ++k) {
            out << (first ? "" : ", ");
            out.number(std::uint64_t{pointNumbers[mesh.corners[k].vertex]});
            first = false;
        }
    }
    out << "]\n";
}

// Normals where every corner kept has one, each a finite number (none can stand in for one
// that is not).
bool everyCornerHasANormal(const MeshParts& mesh) {
    for (const MeshPart& part : mesh.parts) {
        if (!part.allHaveNormals) return false;
    }
    for (std::size_t face = 0; face < mesh.faces(); ++face) {
        if (!mesh.kept(face)) continue;
        for (std::size_t k = mesh.faceStarts[face]; k < mesh.faceStarts[face + 1]; ++k) {
            const Vec3& n = mesh.normals[mesh.corners[k].normal];
            if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) return false;
        }
    }
    return !mesh.normals.empty();
}

void putNormals(UsdText& out, const MeshParts& mesh) {
    out << "    normal3f[] normals = [";
    bool first = true;
    for (std::size_t face = 0; face < mesh.faces(); ++face) {
        if (!mesh.kept(face)) continue;
        for (std::size_t k = mesh.faceStarts[face]; k < mesh.faceStarts[face + 1]; ++k) {
            const Vec3& n = mesh.normals[mesh.corners[k].normal];
            out << (first ? "(" : ", (");
            out.number(n.x) << ", ";
            out.number(n.y) << ", ";
            out.number(n.z) << ")";
            first = false;
        }
    }
    out << "] (\n        interpolation = \"faceVarying\"\n    )\n";
}

// The texture coordinates, indexed: without the offset every "vt" line the faces kept use, in
// order (and (0, 0) after them for corners without one); with it, each line once for each tile
// whose faces use it, moved, in the order first used.
void putCoordinates(UsdText& out, const MeshParts& mesh, bool offset) {
    std::vector<UvPair> values;
    std::vector<std::uint32_t> indices;
    std::unordered_map<std::uint64_t, std::uint32_t> moved;
    std::vector<std::uint32_t> numbers;
    if (!offset) {
        numbers = usedLineNumbers(mesh, &MeshCorner::coordinate, mesh.coordinates.size());
        for (std::size_t line = 0; line < numbers.size(); ++line) {
            if (numbers[line] != noMeshLine) values.push_back(mesh.coordinates[line]);
        }
    }
    const auto untextured = [&] {
        const auto [at, added] = moved.emplace(~std::uint64_t{0}, static_cast<std::uint32_t>(values.size()));
        if (added) values.push_back({0.0f, 0.0f});
        return at->second;
    };
    for (std::size_t face = 0; face < mesh.faces(); ++face) {
        if (!mesh.kept(face)) continue;
        const TileCell cell = offsetCellOf(mesh, face);
        const Tile tile = tileOfCell(cell);
        for (std::size_t k = mesh.faceStarts[face]; k < mesh.faceStarts[face + 1]; ++k) {
            const std::uint32_t coordinate = mesh.corners[k].coordinate;
            if (coordinate == noMeshLine) {
                indices.push_back(untextured());
            } else if (!offset) {
                indices.push_back(numbers[coordinate]);
            } else {
                const std::uint64_t key = std::uint64_t{coordinate} << 32 | static_cast<std::uint32_t>(cell);
                const auto [at, added] = moved.emplace(key, static_cast<std::uint32_t>(values.size()));
                if (added) {
                    const UvPair uv = mesh.coordinates[coordinate];
                    values.push_back({static_cast<float>(static_cast<double>(uv.u) - tile.u),
                                      static_cast<float>(static_cast<double>(uv.v) - tile.v)});
                }
                indices.push_back(at->second);
            }
        }
    }
    out << "    texCoord2f[] primvars:st = [";
    for (std::size_t k = 0; k < values.size(); ++k) {
        out << (k == 0 ? "(" : ", (");
        out.number(values[k].u) << ", ";
        out.number(values[k].v) << ")";
    }
    out << "] (\n        interpolation = \"faceVarying\"\n    )\n    int[] primvars:st:indices = [";
    for (std::size_t k = 0; k < indices.size(); ++k) {
        out << (k == 0 ? "" : ", ");
        out.number(std::uint64_t{indices[k]});
    }
    out << "]\n";
}

bool anyTextured(const MeshParts& mesh) {
    for (const MeshPart& part : mesh.parts) {
        if (part.textured) return true;
    }
    return false;
}

bool anyTexture(const AssetTarget& target) {
    for (const std::string& texture : target.textures) {
        if (!texture.empty()) return true;
    }
    return false;
}

// The faces of every part, numbered among the faces kept, part after part in one array (no
// array of its own per part): a part's begin at starts[part], up to starts[part + 1].
struct PartFaces {
    std::vector<std::size_t> starts;
    std::vector<std::uint32_t> numbers;
};

PartFaces facesOfParts(const MeshParts& mesh) {
    PartFaces faces;
    faces.starts.assign(mesh.parts.size() + 1, 0);
    for (std::size_t part = 0; part < mesh.parts.size(); ++part) faces.starts[part + 1] = faces.starts[part] + mesh.parts[part].faces;
    faces.numbers.resize(faces.starts.back());
    std::vector<std::size_t> next(faces.starts.begin(), faces.starts.end() - 1);
    std::uint32_t number = 0;
    for (std::size_t face = 0; face < mesh.faces(); ++face) {
        if (mesh.kept(face)) faces.numbers[next[mesh.faceParts[face]]++] = number++;
    }
    return faces;
}

// The family of the subsets, declared on the mesh: a partition, as every face kept is in exactly
// one part. The part of the faces in no tile is in it too, unbound: its faces get no material,
// and the family stays a partition.
void putSubsetFamily(UsdText& out, const MeshParts& mesh) {
    if (mesh.parts.empty()) return;
    out << "    uniform token subsetFamily:materialBind:familyType = \"partition\"\n";
}

void putSubsets(UsdText& out, const MeshParts& mesh, const AssetTarget& target, const std::vector<std::string>& primNames) {
    const PartFaces faces = facesOfParts(mesh);
    for (std::size_t part = 0; part < mesh.parts.size(); ++part) {
        const bool bound = !target.textures[part].empty();
        out << "\n    def GeomSubset " << quoted(primNames[part]);
        if (bound) out << " (\n        prepend apiSchemas = [\"MaterialBindingAPI\"]\n    )";
        out << "\n    {\n        uniform token elementType = \"face\"\n        uniform token familyName = \"materialBind\"\n";
        out << "        int[] indices = [";
        for (std::size_t k = faces.starts[part]; k < faces.starts[part + 1]; ++k) {
            out << (k == faces.starts[part] ? "" : ", ");
            out.number(std::uint64_t{faces.numbers[k]});
        }
        out << "]\n";
        if (bound) out << "        rel material:binding = </Materials/" << primNames[part] << ">\n";
        out << "    }\n";
    }
}

void putMaterials(UsdText& out, const MeshParts& mesh, const AssetTarget& target, const std::vector<std::string>& primNames) {
    out << "\ndef Scope \"Materials\"\n{\n";
    bool first = true;
    for (std::size_t part = 0; part < mesh.parts.size(); ++part) {
        if (target.textures[part].empty()) continue;
        const std::string path = "/Materials/" + primNames[part];
        out << (first ? "" : "\n") << "    def Material " << quoted(primNames[part]) << "\n    {\n";
        first = false;
        out << "        token outputs:surface.connect = <" << path << "/Surface.outputs:surface>\n\n";
        out << "        def Shader \"Surface\"\n        {\n";
        out << "            uniform token info:id = \"UsdPreviewSurface\"\n";
        out << "            color3f inputs:diffuseColor.connect = <" << path << "/Texture.outputs:rgb>\n";
        out << "            token outputs:surface\n        }\n\n";
        out << "        def Shader \"Texture\"\n        {\n";
        out << "            uniform token info:id = \"UsdUVTexture\"\n";
        out << "            asset inputs:file = " << assetPath(target.textures[part]) << "\n";
        out << "            float2 inputs:st.connect = <" << path << "/Coordinates.outputs:result>\n";
        out << "            float3 outputs:rgb\n        }\n\n";
        out << "        def Shader \"Coordinates\"\n        {\n";
        out << "            uniform token info:id = \"UsdPrimvarReader_float2\"\n";
        out << "            string inputs:varname = \"st\"\n";
        out << "            float2 outputs:result\n        }\n    }\n";
    }
    out << "}\n";
}

// The layer's metersPerUnit for a unit, as UsdGeomLinearUnits spells it.
std::string_view metersPerUnit(LengthUnit unit) {
    switch (unit) {
    case LengthUnit::Meter: return "1";
    case LengthUnit::Centimeter: return "0.01";
    case LengthUnit::Millimeter: return "0.001";
    case LengthUnit::Inch: return "0.0254";
    case LengthUnit::Foot: return "0.3048";
    }
    return "1";
}

// What a stage needs to be placed among others: its root prim, which way is up (Y, as the OBJ's
// coordinates are written unchanged) and its scale.
void putLayerMetadata(UsdText& out, const std::string& meshName, LengthUnit unit) {
    out << "#usda 1.0\n(\n    defaultPrim = " << quoted(meshName) << "\n";
    out << "    metersPerUnit = " << metersPerUnit(unit) << "\n";
    out << "    upAxis = \"Y\"\n)\n\n";
}

// The subsets' names (and the materials', which are named alike), unique among themselves.
std::vector<std::string> partPrimNames(const MeshParts& mesh) {
    PrimNames partNames;
    std::vector<std::string> primNames;
    primNames.reserve(mesh.parts.size());
    for (const MeshPart& part : mesh.parts) primNames.push_back(partNames.of(part.name));
    return primNames;
}

}  // namespace

Result<void> writeUsda(const MeshParts& mesh, const AssetTarget& target) {
    // Names are unique among siblings: the mesh's beside the materials' scope; the subsets'
    // among themselves.
    PrimNames rootNames;
    rootNames.of("Materials");
    const std::string meshName = rootNames.of(target.name);
    const std::vector<std::string> primNames = partPrimNames(mesh);
    const bool bindings = anyTexture(target);
    return writeAssetFile(target.files[0], target.source.path(), target.run.syncToDisk, [&](AssetSink& sink) {
        UsdText out(sink);
        putLayerMetadata(out, meshName, target.options.unit);
        out << "def Mesh " << quoted(meshName);
        if (bindings) out << " (\n    prepend apiSchemas = [\"MaterialBindingAPI\"]\n)";
        out << "\n{\n    uniform token subdivisionScheme = \"none\"\n";
        const std::vector<std::uint32_t> pointNumbers = usedLineNumbers(mesh, &MeshCorner::vertex, mesh.positions.size());
        putPoints(out, mesh, pointNumbers);
        putTopology(out, mesh, pointNumbers);
        if (everyCornerHasANormal(mesh)) putNormals(out, mesh);
        if (anyTextured(mesh)) putCoordinates(out, mesh, target.options.form.offset);
        putSubsetFamily(out, mesh);
        putSubsets(out, mesh, target, primNames);
        out << "}\n";
        if (bindings) putMaterials(out, mesh, target, primNames);
        out.flush();
        return Result<void>{};
    });
}

}  // namespace quorvane
