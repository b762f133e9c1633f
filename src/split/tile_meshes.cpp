#include "tile_meshes.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "obj/corner_text.h"
#include "obj/plain_uv_line.h"
#include "obj/resolved_element.h"
#include "obj/uv_numbers.h"

namespace quorvane {

TileMeshes::TileMeshes(PassFiles& files, FileRange range, const OutputForm& form, const FaceScan& scan,
                       const std::string& sourcePath)
    : scan_(scan), offset_(form.offset), newline_(form.crlf ? LineEnd::CrLf : LineEnd::Lf),
      sourcePath_(sourcePath), files_(files), range_(range), passes_(!form.crlf) {}

// The file of a tile's cell among this range's, or files_.size().
std::size_t TileMeshes::fileOf(TileCell cell) {
    const std::size_t file = files_.fileOf(cell, lastFile_);
    return file >= range_.first && file < range_.last ? file : files_.size();
}

// Lines of no kind of their own go to every file, and lines passed as text to theirs. The
// reader hands back passed lines in its runs of text, in order: those of this run are the first
// of passed_ that lie in it (the rest come in a later run of the same block).
void TileMeshes::text(std::string_view bytes) {
    const char* from = bytes.data();
    const char* const end = from + bytes.size();
    const std::less_equal<const char*> notAfter;
    std::size_t taken = 0;
    for (; taken < passed_.size() && notAfter(from, passed_[taken].begin) && notAfter(passed_[taken].end, end); ++taken) {
        const PassedLines& lines = passed_[taken];
        writeToAll(std::string_view(from, static_cast<std::size_t>(lines.begin - from)));
        writeTo(lines.file, lines.begin, lines.end);
        from = lines.end;
    }
    writeToAll(std::string_view(from, static_cast<std::size_t>(end - from)));
    passed_.erase(passed_.begin(), passed_.begin() + static_cast<std::ptrdiff_t>(taken));
}

bool TileMeshes::passesAsText(const ObjLine& line) {
    offered_ = Offered::Nothing;
    if (!passes_) return false;
    switch (line.kind) {
    case LineKind::Vertex: return passRouted(line, scan_.elements.vertices, vertices_);
    case LineKind::Normal: return passRouted(line, scan_.elements.normals, normals_);
    case LineKind::Object:
    case LineKind::Group: return passGroup(line);
    case LineKind::TexCoord: return passCoordinate(line);
    case LineKind::Face:
    case LineKind::Polyline:
    case LineKind::Point:
    case LineKind::Material:
    case LineKind::Other: break;
    }
    return false;
}

// The one file of this range that keeps line index, or files_.size() when none does; nothing
// when several tiles' faces use it (it goes the longer way, to each).
std::optional<std::size_t> TileMeshes::onlyFileOf(const LineOwners& owners, std::uint64_t index) {
    if (!owners.used(index)) return files_.size();
    if (owners.shared(index)) return std::nullopt;
    return fileOf(owners.firstOwner(index));
}

// index: the lines of the kind before this one, counted once the line is taken.
bool TileMeshes::passRouted(const ObjLine& line, const LineOwners& owners, std::uint64_t& index) {
    const std::optional<std::size_t> file = onlyFileOf(owners, index);
    if (!file) return false;
    ++index;
    pass(line, *file);
    return true;
}

// As routeLine: a group without elements anywhere goes to every file.
bool TileMeshes::passGroup(const ObjLine& line) {
    const LineOwners& groups = scan_.elements.groups;
    const std::optional<std::size_t> file = groups.used(groups_) ? onlyFileOf(groups, groups_) : everyFile;
    if (!file) return false;
    ++groups_;
    pass(line, *file);
    return true;
}

// As takeCoordinate writes it: a plain line already printed, without indentation, is its own
// bytes; any other is read here once and taken by line().
bool TileMeshes::passCoordinate(const ObjLine& line) {
    if (offset_) return false;
    if (!readPlainUvLine(line.text, plain_)) {
        offered_ = Offered::NotPlain;
        return false;
    }
    offered_ = Offered::Plain;
    if (!plain_.printed || !line.indent.empty()) return false;
    const std::optional<std::size_t> file = onlyFileOf(scan_.coordinates, coordinates_);
    if (!file) return false;
    offered_ = Offered::Nothing;
    ++coordinates_;
    pass(line, *file);
    return true;
}

// The line's bytes, indentation and line end included, which the reader hands back in text().
void TileMeshes::pass(const ObjLine& line, std::size_t file) {
    const char* begin = line.text.data() - line.indent.size();
    const char* end = line.text.data() + line.text.size() + lineEndText(line.end).size();
    if (!passed_.empty() && passed_.back().end == begin && passed_.back().file == file) {
        passed_.back().end = end;
        return;
    }
    passed_.push_back({begin, end, file});
}

void TileMeshes::writeTo(std::size_t file, const char* begin, const char* end) {
    if (file == everyFile) {
        writeToAll(std::string_view(begin, static_cast<std::size_t>(end - begin)));
    } else {
        files_.write(file, begin, static_cast<std::size_t>(end - begin));
    }
}

void TileMeshes::line(const ObjLine& line) {
    switch (line.kind) {
    case LineKind::TexCoord: takeCoordinate(line); return;
    case LineKind::Face:
    case LineKind::Polyline:
    case LineKind::Point: takeElement(line); return;
    case LineKind::Vertex:
    case LineKind::Normal:
    case LineKind::Object:
    case LineKind::Group:
    case LineKind::Material:
    case LineKind::Other: routeLine(line); return;
    }
}

// A "v", "vn", "o" or "g" line goes, as it is, to the files that use it.
void TileMeshes::routeLine(const ObjLine& line) {
    if (line.first) {
        const MeshElements& elements = scan_.elements;
        switch (line.kind) {
        case LineKind::Vertex: routeTo(elements.vertices, vertices_++); break;
        case LineKind::Normal: routeTo(elements.normals, normals_++); break;
        case LineKind::Object:
        case LineKind::Group: {
            const std::uint64_t group = groups_++;
            if (elements.groups.used(group)) {
                routeTo(elements.groups, group);
            } else {
                routeToAll();  // a group without elements anywhere is no group the split emptied
            }
            break;
        }
        default: routeToAll(); break;
        }
        writeToTargets(line.indent);
    }
    writeToTargets(line.text);
    if (line.last) writeToTargets(lineEndText(line.end));
}

void TileMeshes::routeTo(const LineOwners& owners, std::uint64_t index) {
    toAll_ = false;
    targets_.clear();
    owners.forEach(index, [&](TileCell cell) {
        const std::size_t file = fileOf(cell);
        if (file < files_.live()) targets_.push_back(file);
    });
}

void TileMeshes::routeToAll() {
    toAll_ = true;
    targets_.clear();
}

// A texture coordinate goes to the files whose elements use it, moved into 0 to 1 with the
// offset; a "vt" line without a number goes everywhere as it is.
void TileMeshes::takeCoordinate(const ObjLine& line) {
    if (readPlain(line, plain_)) {
        writePlainCoordinate(line, plain_);
        return;
    }
    if (line.first) {
        coordinate_ = readUvNumbers(line.words(), uv_) > 0;
        if (!coordinate_) {
            routeToAll();
            writeToTargets(line.indent);
        }
    }
    if (!coordinate_) {
        writeToTargets(line.text);
        if (line.last) writeToTargets(lineEndText(line.end));
    } else if (line.last) {
        writeCoordinate(uv_, line.end == LineEnd::None ? newline_ : line.end);
    }
}

// Whether a whole line reads as a plain coordinate line, with the offset off; read once, in
// passesAsText where it was offered.
bool TileMeshes::readPlain(const ObjLine& line, PlainUvLine& plain) {
    const Offered offered = std::exchange(offered_, Offered::Nothing);
    if (offered != Offered::Nothing) return offered == Offered::Plain;
    return line.first && line.last && !offset_ && readPlainUvLine(line.text, plain);
}

// Printing a plain line's numbers gives its digits with zeros added: no number is converted.
void TileMeshes::writePlainCoordinate(const ObjLine& line, const PlainUvLine& plain) {
    char printed[maxPrintedPlainLine + 2];
    std::size_t size = 0;
    if (plain.printed) {
        size = line.text.size();
        std::memcpy(printed, line.text.data(), size);
    } else {
        size = printPlainUvLine(plain, printed);
    }
    const std::string_view end = lineEndText(line.end == LineEnd::None ? newline_ : line.end);
    std::memcpy(printed + size, end.data(), end.size());
    size += end.size();
    scan_.coordinates.forEach(coordinates_++, [&](TileCell cell) {
        const std::size_t file = fileOf(cell);
        if (file < files_.live()) files_.write(file, printed, size);
    });
}

void TileMeshes::writeCoordinate(UvPair uv, LineEnd end) {
    scan_.coordinates.forEach(coordinates_++, [&](TileCell cell) {
        const std::size_t file = fileOf(cell);
        if (file >= files_.live()) return;
        const Tile movedBy = offset_ && cell != cellOf(noTile) ? tileOfCell(cell) : Tile{0, 0};  // none: not moved
        char text[maxUvLineLength];
        files_.write(file, text, formatUvLine(uv, end, text, movedBy));
    });
}

// An element line goes to its element's file alone, with its corners renumbered for that file.
void TileMeshes::takeElement(const ObjLine& line) {
    if (line.first) elementHere_ = startElement(line);
    if (!elementHere_) return;
    element_.take(line);
    if (line.last) writeElement(line);
}

// Whether this element's file is one of this range's live files.
bool TileMeshes::startElement(const ObjLine& line) {
    const std::uint64_t number = elements_++;
    const LargeVector<TileCell>& cells = scan_.elements.elementCells;
    if (number >= cells.size()) unlikeScan_ = true;
    elementCell_ = number < cells.size() ? cells[static_cast<std::size_t>(number)] : -1;
    elementFile_ = fileOf(elementCell_);
    if (elementFile_ >= files_.live()) return false;  // another range's, or a dropped file's
    element_.start(line.kind == LineKind::Face, true);
    lineStart_.assign(line.indent);
    lineStart_ += line.text.front();
    return true;
}

// The element line with each corner's indices renumbered for its file, and its line end,
// printed into a buffer made large enough first.
void TileMeshes::writeElement(const ObjLine& line) {
    const MeshElements& elements = scan_.elements;
    const auto& vertices = element_.vertexIndices();
    const auto& textures = element_.textureIndices();
    const auto& normals = element_.normalIndices();
    const bool textured = textures.size() == vertices.size();
    const std::size_t most = lineStart_.size() + vertices.size() * maxCornerText + 2;
    if (out_.size() < most) out_.resize(most);
    char* out = std::copy(lineStart_.begin(), lineStart_.end(), out_.data());
    for (std::size_t corner = 0; corner < vertices.size(); ++corner) {
        CornerNumbers numbers{numberIn(elements.vertices, vertices[corner], vertices_), 0, 0};
        if (textured) numbers.coordinate = numberIn(scan_.coordinates, textures[corner], coordinates_);
        if (normals[corner] != noIndex) numbers.normal = numberIn(elements.normals, normals[corner], normals_);
        out = printCorner(out, numbers);
    }
    const std::string_view end = lineEndText(line.end);
    out = std::copy(end.begin(), end.end(), out);
    files_.write(elementFile_, out_.data(), static_cast<std::size_t>(out - out_.data()));
}

// The number in the element's file of the line an index names; 0, noted, where the file has none.
std::uint32_t TileMeshes::numberIn(const LineOwners& owners, std::int64_t raw, std::uint64_t soFar) {
    const std::uint32_t number = owners.numberIn(resolveIndex(raw, soFar, noLine).line, elementCell_);
    if (number == 0) unlikeScan_ = true;
    return number;
}

void TileMeshes::endText() {
    if (unlikeScan_ || elements_ != scan_.elements.elementCells.size()) {
        files_.fail({Error::Step::ReadSource, sourcePath_, Errc::sourceChanged});
    }
}

void TileMeshes::writeToAll(std::string_view bytes) {
    if (bytes.empty()) return;
    for (std::size_t i = range_.first; i < range_.last; ++i) files_.write(i, bytes.data(), bytes.size());
}

void TileMeshes::writeToTargets(std::string_view bytes) {
    if (bytes.empty()) return;
    if (toAll_) {
        writeToAll(bytes);
        return;
    }
    for (const std::size_t file : targets_) files_.write(file, bytes.data(), bytes.size());
}

}  // namespace quorvane
