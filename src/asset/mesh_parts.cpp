#include "mesh_parts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "tiles/face_box.h"
#include "obj/element_line.h"
#include "obj/obj_reader.h"
#include "obj/point_numbers.h"
#include "obj/resolved_element.h"
#include "obj/uv_numbers.h"

namespace quorvane {

namespace {

constexpr std::uint64_t mostLines = noMeshLine - 1;

// A face's corners as the source writes them: positive indices from 1 may name lines further
// down, so they are checked once every line is counted.
struct RawFace {
    std::uint64_t line = 0;
    std::optional<ElementProblem> problem;
};

// Reads every line the mesh needs, once. Faces are kept with their indices resolved to lines
// from 0 (an index counting back is resolved against the lines before it); whether each names a
// line is checked at the end.
class MeshReading {
public:
    explicit MeshReading(MeshParts& mesh) : mesh_(mesh) { mesh_.faceStarts.push_back(0); }

    static constexpr LineKinds wanted = kindBit(LineKind::Vertex) | kindBit(LineKind::TexCoord) |
                                        kindBit(LineKind::Normal) | kindBit(LineKind::Face) |
                                        kindBit(LineKind::Polyline) | kindBit(LineKind::Point) |
                                        kindBit(LineKind::Material);

    void text(std::string_view) {}

    void line(const ObjLine& line) {
        switch (line.kind) {
        case LineKind::Vertex: takeVector(line, mesh_.positions); return;
        case LineKind::Normal: takeVector(line, mesh_.normals); return;
        case LineKind::TexCoord: takeCoordinate(line); return;
        case LineKind::Face: takeFace(line); return;
        case LineKind::Polyline:
        case LineKind::Point: mesh_.linesAndPointsLeftOut += line.first ? 1 : 0; return;
        case LineKind::Material: takeMaterial(line); return;
        case LineKind::Object:
        case LineKind::Group:
        case LineKind::Other: return;
        }
    }

    // The first face that is bad, with its line, if any.
    const std::optional<RawFace>& firstBad() const { return firstBad_; }
    bool tooManyLines() const { return tooMany_; }
    std::vector<std::string>& materials() { return materials_; }
    std::vector<std::uint32_t>& faceMaterials() { return faceMaterials_; }

private:
    void takeVector(const ObjLine& line, LargeVector<Vec3>& into) {
        if (!line.first) return;  // its numbers are in its first piece
        if (into.size() >= mostLines) {
            tooMany_ = true;
            return;
        }
        std::array<float, 3> xyz;
        readPointNumbers(line.words(), xyz);
        into.push_back({xyz[0], xyz[1], xyz[2]});
    }

    // As the rest of the library numbers them: "vt" lines that hold a number.
    void takeCoordinate(const ObjLine& line) {
        if (!line.first) return;
        UvPair uv;
        if (readUvNumbers(line.words(), uv) == 0) return;
        if (mesh_.coordinates.size() >= mostLines) {
            tooMany_ = true;
            return;
        }
        mesh_.coordinates.push_back(uv);
    }

    void takeMaterial(const ObjLine& line) {
        if (line.first) material_.assign(line.text.substr(6));
        else material_.append(line.text);
        if (!line.last) return;
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        const auto first = std::find_if_not(material_.begin(), material_.end(), blank);
        const auto last = std::find_if_not(material_.rbegin(), material_.rend(), blank).base();
        const std::string name = first < last ? std::string(first, last) : std::string();
        const auto [at, added] = materialIds_.emplace(name, static_cast<std::uint32_t>(materials_.size()));
        if (added) materials_.push_back(name);
        currentMaterial_ = at->second;
    }

    void takeFace(const ObjLine& line) {
        if (!reading_.take(line, true)) return;
        if (faceMaterials_.size() >= mostLines) {  // faces are numbered in 32 bits, as lines are
            tooMany_ = true;
            return;
        }
        if (const auto problem = resolve()) noteBad(*problem);
        mesh_.faceStarts.push_back(mesh_.corners.size());
        faceMaterials_.push_back(currentMaterial_);
    }

    void noteBad(const ElementProblem& problem) {
        if (!firstBad_) firstBad_ = RawFace{reading_.line(), problem};
    }

    // Resolves the face's corners into the mesh. Every index is resolved against the lines so
    // far, or forward from the first: one past the last line of its kind is found once all are
    // counted (see firstPastLast); here only one no text can hold (more lines fail as too many).
    std::optional<ElementProblem> resolve() {
        using Kind = ElementProblem::Kind;
        if (const auto problem = reading_.cornerProblem()) return ElementProblem{*problem, ElementProblem::Of::TextureCoordinate, 0, 0};
        const KindCounts soFar{mesh_.positions.size(), mesh_.coordinates.size(), mesh_.normals.size()};
        const ResolvedCorners& resolved = reading_.resolve(soFar, {mostLines, mostLines, mostLines}, IndexKinds::All);
        if (std::optional<ElementProblem> problem = resolved.problem) {
            if (problem->kind == Kind::IndexPastLast) problem->count = countOf(problem->of, soFar);
            return problem;
        }
        for (const ElementCorner& corner : resolved.corners) {
            mesh_.corners.push_back({meshLine(corner.vertex), meshLine(corner.coordinate), meshLine(corner.normal)});
        }
        return std::nullopt;
    }

    static std::uint64_t countOf(ElementProblem::Of of, const KindCounts& counts) {
        switch (of) {
        case ElementProblem::Of::Vertex: return counts.vertices;
        case ElementProblem::Of::TextureCoordinate: return counts.coordinates;
        case ElementProblem::Of::Normal: return counts.normals;
        }
        return 0;
    }
    static std::uint32_t meshLine(std::uint64_t line) { return line == noLine ? noMeshLine : static_cast<std::uint32_t>(line); }

    MeshParts& mesh_;
    ElementReading reading_;
    std::optional<RawFace> firstBad_;
    bool tooMany_ = false;
    std::string material_;
    std::unordered_map<std::string, std::uint32_t> materialIds_{{std::string(), 0}};
    std::vector<std::string> materials_{std::string()};  // 0: none
    std::uint32_t currentMaterial_ = 0;
    std::vector<std::uint32_t> faceMaterials_;
};

// The first face with an index past the last line of its kind, as the face's number from 0 and
// the problem (in a face, texture coordinates first, then vertices, then normals, as elements are
// resolved); checked once every line is counted.
std::optional<std::pair<std::size_t, ElementProblem>> firstPastLast(const MeshParts& mesh) {
    using Of = ElementProblem::Of;
    const struct {
        Of of;
        std::uint32_t MeshCorner::*line;
        std::size_t count;
    } kinds[] = {{Of::TextureCoordinate, &MeshCorner::coordinate, mesh.coordinates.size()},
                 {Of::Vertex, &MeshCorner::vertex, mesh.positions.size()},
                 {Of::Normal, &MeshCorner::normal, mesh.normals.size()}};
    for (std::size_t face = 0; face < mesh.faces(); ++face) {
        for (const auto& kind : kinds) {
            for (std::size_t k = mesh.faceStarts[face]; k < mesh.faceStarts[face + 1]; ++k) {
                const std::uint32_t line = mesh.corners[k].*kind.line;
                if (line == noMeshLine || line < kind.count) continue;
                return std::pair{face, ElementProblem{ElementProblem::Kind::IndexPastLast, kind.of,
                                                      static_cast<std::int64_t>(line) + 1, kind.count}};
            }
        }
    }
    return std::nullopt;
}

// The line of the face with this number from 0: read again, only to say where a fault is.
std::uint64_t lineOfFace(const Source& source, std::size_t face) {
    struct Counter {
        std::size_t wanted;
        std::size_t seen = 0;
        std::uint64_t found = 0;
        void text(std::string_view) {}
        void line(const ObjLine& read) {
            if (read.first && seen++ == wanted) found = read.number;
        }
    } counter{face};
    ObjReader reader(counter, kindBit(LineKind::Face));
    const Result<void> read = source.read(0, source.size(), {}, {}, [&](const char* begin, const char* end) { reader.feed(begin, end); });
    if (read.ok()) reader.finish();
    return counter.found;
}

// Whether a face goes into no part: fewer than three corners, or a position or coordinate that is
// infinite or not a number (no format can hold it as a number); counted as such.
bool leftOut(MeshParts& mesh, std::size_t face) {
    if (mesh.cornersOf(face) < 3) {
        ++mesh.facesLeftOut;
        return true;
    }
    const auto finite = [](float value) { return std::isfinite(value); };
    for (std::size_t k = mesh.faceStarts[face]; k < mesh.faceStarts[face + 1]; ++k) {
        const MeshCorner& corner = mesh.corners[k];
        const Vec3& p = mesh.positions[corner.vertex];
        const bool uvFinite = corner.coordinate == noMeshLine ||
                              (finite(mesh.coordinates[corner.coordinate].u) && finite(mesh.coordinates[corner.coordinate].v));
        if (!finite(p.x) || !finite(p.y) || !finite(p.z) || !uvFinite) {
            ++mesh.facesNotFinite;
            return true;
        }
    }
    return false;
}

Tile tileOfFace(const MeshParts& mesh, std::size_t face) {
    FaceBox box;
    for (std::size_t k = mesh.faceStarts[face]; k < mesh.faceStarts[face + 1]; ++k) {
        const std::uint32_t coordinate = mesh.corners[k].coordinate;
        if (coordinate == noMeshLine) return noTile;
        box.add(mesh.coordinates[coordinate]);
    }
    return box.tile().value_or(noTile);
}

// Each face's tile, and its part: the template's names for the (tile, material) pairs of the
// faces kept, taken in the order of their tile and then of their material, one part for each
// name, which takes the tile and material of its first pair.
// A kept face's part key: its tile's cell, then its material, so that keys sort as parts are ordered.
std::uint64_t partKey(const MeshParts& mesh, const std::vector<std::uint32_t>& faceMaterials, std::size_t face) {
    return static_cast<std::uint64_t>(mesh.faceTiles[face]) << 32 | faceMaterials[face];
}

// Notes each face's tile, marks the faces kept (part 0 for now), and returns the keys they use,
// sorted. A mesh has few keys: they are gathered in a set, the last one at hand, rather than a key
// per face copied and sorted (which had been a sixth of the formats' fresh memory).
std::vector<std::uint64_t> keysUsed(MeshParts& mesh, const std::vector<std::uint32_t>& faceMaterials) {
    const std::size_t faces = mesh.faces();
    mesh.faceTiles.resize(faces);
    mesh.faceParts.assign(faces, noPart);
    std::unordered_set<std::uint64_t> keys;
    std::optional<std::uint64_t> lastKey;
    for (std::size_t face = 0; face < faces; ++face) {
        mesh.faceTiles[face] = cellOf(tileOfFace(mesh, face));
        if (leftOut(mesh, face)) continue;
        mesh.faceParts[face] = 0;
        const std::uint64_t key = partKey(mesh, faceMaterials, face);
        if (key != lastKey) keys.insert(key);
        lastKey = key;
    }
    std::vector<std::uint64_t> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

void sortIntoParts(MeshParts& mesh, const std::vector<std::string>& materials, const std::vector<std::uint32_t>& faceMaterials,
                   const TileNames& names, std::string_view sourceName) {
    std::unordered_map<std::string, std::uint32_t> partOfName;
    std::unordered_map<std::uint64_t, std::uint32_t> partOfKey;
    for (const std::uint64_t key : keysUsed(mesh, faceMaterials)) {
        const Tile tile = tileOfCell(static_cast<TileCell>(key >> 32));
        const std::string& material = materials[static_cast<std::uint32_t>(key)];
        std::string name = names.partName(tile, sourceName, material);
        const auto [at, added] = partOfName.emplace(name, static_cast<std::uint32_t>(mesh.parts.size()));
        if (added) mesh.parts.push_back(MeshPart{std::move(name), material, tile});
        partOfKey.emplace(key, at->second);
    }
    for (std::size_t face = 0; face < mesh.faces(); ++face) {
        if (mesh.faceParts[face] == noPart) continue;
        const std::uint32_t part = partOfKey.at(partKey(mesh, faceMaterials, face));
        mesh.faceParts[face] = part;
        MeshPart& into = mesh.parts[part];
        ++into.faces;
        into.corners += mesh.cornersOf(face);
        into.textured = into.textured || mesh.corners[mesh.faceStarts[face]].coordinate != noMeshLine;
        for (std::size_t k = mesh.faceStarts[face]; k < mesh.faceStarts[face + 1]; ++k) {
            into.allHaveNormals = into.allHaveNormals && mesh.corners[k].normal != noMeshLine;
        }
    }
}

// The "v", "vt" and "vn" lines that no face kept uses: every format leaves them out, so that a
// number no format can hold, on a line of no face or of a face left out, never reaches a file.
std::uint64_t countUnusedLines(const MeshParts& mesh) {
    std::vector<bool> positions(mesh.positions.size()), coordinates(mesh.coordinates.size()), normals(mesh.normals.size());
    for (std::size_t face = 0; face < mesh.faces(); ++face) {
        if (!mesh.kept(face)) continue;
        for (std::size_t k = mesh.faceStarts[face]; k < mesh.faceStarts[face + 1]; ++k) {
            const MeshCorner& corner = mesh.corners[k];
            positions[corner.vertex] = true;
            if (corner.coordinate != noMeshLine) coordinates[corner.coordinate] = true;
            if (corner.normal != noMeshLine) normals[corner.normal] = true;
        }
    }
    std::uint64_t unused = 0;
    for (const std::vector<bool>* used : {&positions, &coordinates, &normals}) {
        unused += static_cast<std::uint64_t>(std::count(used->begin(), used->end(), false));
    }
    return unused;
}

}  // namespace

Result<MeshParts> readMeshParts(const Source& source, const TileNames& names, const std::function<bool()>& stopRequested) {
    MeshParts mesh;
    MeshReading reading(mesh);
    ObjReader reader(reading, MeshReading::wanted);
    Result<void> read = source.read(0, source.size(), stopRequested, {}, [&](const char* begin, const char* end) { reader.feed(begin, end); });
    if (!read.ok()) return {MeshParts{}, std::move(read.errors)};
    reader.finish();
    const auto fail = [&](std::uint64_t line, std::error_code cause, ElementProblem problem = {}) {
        return failure<MeshParts>(Error{Error::Step::ReadSource, source.path(), cause, line, problem});
    };
    if (reading.tooManyLines()) return fail(0, Errc::tooManyElements);
    if (const auto& bad = reading.firstBad()) return fail(bad->line, Errc::badElement, *bad->problem);
    if (const auto pastLast = firstPastLast(mesh)) {
        return fail(lineOfFace(source, pastLast->first), Errc::badElement, pastLast->second);
    }
    sortIntoParts(mesh, reading.materials(), reading.faceMaterials(), names, source.name());
    mesh.unusedLines = countUnusedLines(mesh);
    return mesh;
}

std::vector<std::uint32_t> facesByPart(const MeshParts& mesh) {
    std::vector<std::size_t> starts(mesh.parts.size() + 2, 0);  // the last: faces left out
    const auto slot = [&](std::uint32_t part) { return part == noPart ? mesh.parts.size() : std::size_t{part}; };
    for (const std::uint32_t part : mesh.faceParts) ++starts[slot(part) + 1];
    for (std::size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
    std::vector<std::uint32_t> order(mesh.faces());
    for (std::size_t face = 0; face < mesh.faces(); ++face) order[starts[slot(mesh.faceParts[face])]++] = static_cast<std::uint32_t>(face);
    return order;
}

}  // namespace quorvane
