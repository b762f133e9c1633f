// One OBJ file with a material per part, and its material library. The v, vt and vn lines the
// faces use are copied from a second reading of the source, their text byte for byte (a moved
// coordinate is printed as a tile file prints it); the faces are written from memory, part by
// part. Every line ends alike: the file is made of lines from several places, and a source's
// lone carriage returns would leave it with line ends of two kinds.
#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "asset_file.h"
#include "asset_writers.h"
#include "obj/corner_text.h"
#include "obj/obj_reader.h"
#include "obj/uv_numbers.h"

namespace quorvane {

namespace {

// Each line's number in the file, from 1, or 0 for a line no face uses.
std::vector<std::uint32_t> numbersOfUsed(const std::vector<bool>& used) {
    std::vector<std::uint32_t> numbers(used.size(), 0);
    std::uint32_t next = 1;
    for (std::size_t k = 0; k < used.size(); ++k) {
        if (used[k]) numbers[k] = next++;
    }
    return numbers;
}

// What the faces use, and the numbers the used lines get.
struct Renumbering {
    std::vector<std::uint32_t> vertices;
    std::vector<std::uint32_t> normals;
    std::vector<std::uint32_t> coordinates;  // without the offset
    // With the offset: each (coordinate, tile) used, sorted; the file's number is the place + 1.
    std::vector<std::uint64_t> movedCoordinates;

    // With the offset, the key puts the coordinate in the high 32 bits and the tile cell in the
    // low ones, so the sorted list runs by coordinate, then tile: the order UsedLines writes the
    // moved lines in. The file's number is the key's place + 1; for example, keys (0,5), (2,0),
    // (2,7) give coordinate 2 in tile 7 number 3. The key must be one renumber inserted, or
    // lower_bound gives only where it would go.
    std::uint64_t coordinateNumber(std::uint32_t coordinate, std::uint32_t tile, bool offset) const {
        if (!offset) return coordinates[coordinate];
        const std::uint64_t key = std::uint64_t{coordinate} << 32 | tile;
        return static_cast<std::uint64_t>(std::lower_bound(movedCoordinates.begin(), movedCoordinates.end(), key) -
                                          movedCoordinates.begin()) + 1;
    }
};

// Only kept faces mark lines as used. With the offset, a coordinate used from two tiles prints as
// two different lines, so each (coordinate, cell) pair is gathered and then sorted and made unique
// rather than marked once.
Renumbering renumber(const MeshParts& mesh, bool offset) {
    std::vector<bool> vertices(mesh.positions.size()), normals(mesh.normals.size()), coordinates(mesh.coordinates.size());
    Renumbering numbers;
    for (std::size_t face = 0; face < mesh.faces(); ++face) {
        if (mesh.faceParts[face] == noPart) continue;
        for (std::size_t k = mesh.faceStarts[face]; k < mesh.faceStarts[face + 1]; ++k) {
            const MeshCorner& corner = mesh.corners[k];
            vertices[corner.vertex] = true;
            if (corner.normal != noMeshLine) normals[corner.normal] = true;
            if (corner.coordinate == noMeshLine) continue;
            if (offset) {
                numbers.movedCoordinates.push_back(std::uint64_t{corner.coordinate} << 32 | static_cast<std::uint32_t>(offsetCellOf(mesh, face)));
            } else {
                coordinates[corner.coordinate] = true;
            }
        }
    }
    // Numbered after the marking so that numbers follow source order and skip every unused line,
    // keeping the file's references dense.
    numbers.vertices = numbersOfUsed(vertices);
    numbers.normals = numbersOfUsed(normals);
    numbers.coordinates = numbersOfUsed(coordinates);
    std::sort(numbers.movedCoordinates.begin(), numbers.movedCoordinates.end());
    numbers.movedCoordinates.erase(std::unique(numbers.movedCoordinates.begin(), numbers.movedCoordinates.end()),
                                   numbers.movedCoordinates.end());
    return numbers;
}

// Copies the used v, vt and vn lines of the source, in order.
class UsedLines {
public:
    UsedLines(const MeshParts& mesh, const Renumbering& numbers, bool offset, bool crlf, AssetSink& sink)
        : mesh_(mesh), numbers_(numbers), offset_(offset), newline_(crlf ? LineEnd::CrLf : LineEnd::Lf), sink_(sink) {}

    // Nothing but the lines handled by line() reaches the sink.
    void text(std::string_view) {}

    // A line can arrive in several pieces. The first piece decides whether it is copied, and
    // copying_ holds that choice for the rest. The indent is written once, and the source's own
    // line end is replaced by newline_.
    void line(const ObjLine& line) {
        if (line.first) copying_ = startLine(line);
        if (!copying_) return;
        if (line.first) sink_.put(line.indent);
        sink_.put(line.text);
        if (line.last) sink_.put(lineEndText(newline_));
    }

    // Whether the text read as it did the first time.
    bool readAsBefore() const {
        // The second reading must count as many lines of each kind as the first, or the numbers
        // the faces were given would point at other lines.
        return vertices_ == mesh_.positions.size() && normals_ == mesh_.normals.size() && coordinates_ == mesh_.coordinates.size();
    }

private:
    // Whether the line is copied as it is; a moved coordinate is written here.
    bool startLine(const ObjLine& line) {
        // The counters advance for every line of their kind, used or not, so that each one matches
        // the line's index in MeshParts.
        switch (line.kind) {
        case LineKind::Vertex: return used(numbers_.vertices, vertices_++);
        case LineKind::Normal: return used(numbers_.normals, normals_++);
        case LineKind::TexCoord: break;
        default: return false;
        }
        UvPair uv;
        // A vt line with no number is skipped uncounted, as MeshParts.coordinates holds only those
        // that hold a number.
        if (readUvNumbers(line.words(), uv) == 0) return false;
        const std::uint64_t coordinate = coordinates_++;
        if (!offset_) return used(numbers_.coordinates, coordinate);
        // A coordinate past those of the first reading is not written; readAsBefore reports the
        // changed count afterwards.
        if (coordinate >= mesh_.coordinates.size()) return false;
        const std::uint64_t first = coordinate << 32;
        const auto& moved = numbers_.movedCoordinates;
        // One moved line is written for each tile the coordinate is used from, in key order, which
        // matches coordinateNumber. The result is false so that the source text itself is not
        // copied.
        for (auto at = std::lower_bound(moved.begin(), moved.end(), first); at != moved.end() && (*at >> 32) == coordinate; ++at) {
            char text[maxUvLineLength];
            sink_.put(line.indent);
            sink_.put(std::string_view(text, formatUvLine(uv, newline_, text, tileOfCell(static_cast<TileCell>(*at & 0xFFFFFFFFu)))));
        }
        return false;
    }

    // A line past the table, found when the source has grown, counts as unused.
    static bool used(const std::vector<std::uint32_t>& numbers, std::uint64_t line) {
        return line < numbers.size() && numbers[static_cast<std::size_t>(line)] != 0;
    }

    const MeshParts& mesh_;
    const Renumbering& numbers_;
    bool offset_;
    LineEnd newline_;
    AssetSink& sink_;
    bool copying_ = false;
    std::uint64_t vertices_ = 0;
    std::uint64_t normals_ = 0;
    std::uint64_t coordinates_ = 0;
};

class FaceText {
public:
    FaceText(const MeshParts& mesh, const Renumbering& numbers, bool offset, std::string_view newline)
        : mesh_(mesh), numbers_(numbers), offset_(offset), newline_(newline) {}

    // A 0 in CornerNumbers stands for no coordinate or normal, a number numbersOfUsed never gives
    // a used line.
    void append(std::string& out, std::size_t face) const {
        out += 'f';
        for (std::size_t k = mesh_.faceStarts[face]; k < mesh_.faceStarts[face + 1]; ++k) {
            const MeshCorner& corner = mesh_.corners[k];
            CornerNumbers numbers{numbers_.vertices[corner.vertex], 0, 0};
            if (corner.coordinate != noMeshLine) {
                // This is the same cell renumber used for this face, so the key looked up is one
                // that was inserted.
                const auto cell = static_cast<std::uint32_t>(offsetCellOf(mesh_, face));
                numbers.coordinate = numbers_.coordinateNumber(corner.coordinate, cell, offset_);
            }
            if (corner.normal != noMeshLine) numbers.normal = numbers_.normals[corner.normal];
            appendCorner(out, numbers);
        }
        out += newline_;
    }

private:
    const MeshParts& mesh_;
    const Renumbering& numbers_;
    bool offset_;
    std::string_view newline_;
};

// There is one newmtl block per part, in the order of the parts, with a blank line between blocks.
// Each is a white diffuse colour, with a diffuse map only where the part has a texture.
Result<void> fillLibrary(AssetSink& sink, const MeshParts& mesh, const AssetTarget& target,
                         const std::vector<std::string>& materials, std::string_view newline) {
    std::string text;
    for (std::size_t part = 0; part < mesh.parts.size(); ++part) {
        text += (part == 0 ? "" : std::string(newline)) + "newmtl " + materials[part] + std::string(newline);
        text += "Kd 1 1 1" + std::string(newline);
        if (!target.textures[part].empty()) text += "map_Kd " + oneLine(target.textures[part]) + std::string(newline);
    }
    sink.put(text);
    return {};
}

// Covers the ASCII control characters and DEL.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}  // namespace

// Spaces, tabs, backslashes and control characters become '_', so a name reads as one word after
// usemtl or newmtl.
std::string oneWord(std::string name) {
    std::replace_if(name.begin(), name.end(), [](char c) { return c == ' ' || c == '\t' || c == '\\' || isControl(c); }, '_');
    return name;
}

// A backslash at the end of an OBJ or MTL line would join the next line to it, so a trailing one
// is replaced.
std::string oneLine(std::string name) {
    std::replace_if(name.begin(), name.end(), isControl, '_');
    if (!name.empty() && name.back() == '\\') name.back() = '_';
    return name;
}

// In two passes, names already one word are kept, and the rest are cleaned and given _2, _3 and so
// on until they are unused. For example, parts "a b" and "a_b" keep "a_b" and get "a_b_2".
std::vector<std::string> materialNames(const MeshParts& mesh) {
    std::vector<std::string> names(mesh.parts.size());
    std::vector<bool> named(mesh.parts.size(), false);
    std::unordered_set<std::string> taken;
    // Names already one word keep them: parts' names differ, so these do.
    for (std::size_t part = 0; part < names.size(); ++part) {
        if (oneWord(mesh.parts[part].name) != mesh.parts[part].name) continue;
        names[part] = mesh.parts[part].name;
        named[part] = true;
        taken.insert(names[part]);
    }
    for (std::size_t part = 0; part < names.size(); ++part) {
        if (named[part]) continue;
        const std::string word = oneWord(mesh.parts[part].name);
        names[part] = word;
        for (std::size_t number = 2; !taken.insert(names[part]).second; ++number) names[part] = word + "_" + std::to_string(number);
    }
    return names;
}

// files[1] is the material library named by mtllib, and files[0] is the OBJ.
Result<void> writeObjWithMaterials(const MeshParts& mesh, const std::vector<std::uint32_t>& faces, const AssetTarget& target) {
    const bool offset = target.options.form.offset;
    const std::string_view newline = target.options.form.crlf ? "\r\n" : "\n";
    const Renumbering numbers = renumber(mesh, offset);
    const std::vector<std::string> materials = materialNames(mesh);
    const auto fillObj = [&](AssetSink& sink) -> Result<void> {
        sink.put("mtllib " + std::string(fileNameOf(target.files[1])) + std::string(newline));
        UsedLines lines(mesh, numbers, offset, target.options.form.crlf, sink);
        ObjReader reader(lines, kindBit(LineKind::Vertex) | kindBit(LineKind::TexCoord) | kindBit(LineKind::Normal));
        // The whole source is read a second time, and a stop request ends the reading.
        Result<void> read = target.source.read(0, target.source.size(), target.run.stopRequested, {},
                                               [&](const char* begin, const char* end) { reader.feed(begin, end); });
        if (!read.ok()) return read;
        reader.finish();
        // The counts are checked first, then the source's own check that it is unchanged; either
        // failure ends the write before any face is written.
        if (!lines.readAsBefore()) return failure(Error{Error::Step::ReadSource, target.source.path(), Errc::sourceChanged});
        if (auto unchanged = target.source.checkUnchanged(); !unchanged.ok()) return unchanged;
        const FaceText faceText(mesh, numbers, offset, newline);
        std::string text;
        std::size_t at = 0;
        // faces must be in part order, as facesByPart gives them. Each part takes its count of
        // faces from there, so the faces left out at the end are never reached.
        for (std::size_t part = 0; part < mesh.parts.size(); ++part) {
            text += "usemtl " + materials[part] + std::string(newline);
            for (const std::size_t end = at + mesh.parts[part].faces; at < end; ++at) {
                faceText.append(text, faces[at]);
                // The text is flushed at every MiB, so the face text never grows with the whole
                // mesh.
                if (text.size() >= (std::size_t{1} << 20)) {
                    sink.put(text);
                    text.clear();
                }
            }
        }
        sink.put(text);
        return Result<void>{};
    };
    return writeAssetFiles(
        target.files[1], target.files[0], target.source.path(), target.run.syncToDisk,
        [&](AssetSink& sink) { return fillLibrary(sink, mesh, target, materials, newline); }, fillObj);
}

}  // namespace quorvane
