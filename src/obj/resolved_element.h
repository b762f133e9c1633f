// An "f", "l" or "p" line's corners resolved to the lines they name: the one rule by which every
// part of the library reads an element's indices and judges whether it names lines at all, and
// the one reading of an element (ElementReading) through which every part takes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "element_line.h"
#include "quorvane/error.h"

namespace quorvane {

// A corner's line of a kind that it does not name (it has no such index, or the index names none).
inline constexpr std::uint64_t noLine = std::numeric_limits<std::uint64_t>::max();

// How many lines of each kind that indices name ("v", "vt" with a number, "vn"): above a place
// in the text, in the whole text, or added there.
struct KindCounts {
    std::uint64_t vertices = 0;
    std::uint64_t coordinates = 0;
    std::uint64_t normals = 0;
};

// A corner: the lines from 0 it names of each kind, or noLine.
struct ElementCorner {
    std::uint64_t vertex = noLine;
    std::uint64_t coordinate = noLine;
    std::uint64_t normal = noLine;
};

// What an index as written names.
struct ResolvedIndex {
    enum class Fate : std::uint8_t { Line, Zero, BeforeFirst, PastLast };
    Fate fate = Fate::Line;
    std::uint64_t line = noLine;  // Line: from 0
};

// An index as written, from 1 or counting back from soFar (the lines of its kind above the
// element), as a line from 0 among known lines of its kind: those of the whole text once they are
// counted, or those read so far.
inline ResolvedIndex resolveIndex(std::int64_t raw, std::uint64_t soFar, std::uint64_t known) {
    using Fate = ResolvedIndex::Fate;
    if (raw > 0) {
        const auto line = static_cast<std::uint64_t>(raw) - 1;
        return line < known ? ResolvedIndex{Fate::Line, line} : ResolvedIndex{Fate::PastLast, noLine};
    }
    if (raw == 0) return {Fate::Zero, noLine};
    // raw is noIndex's neighbour at worst: -(raw + 1) cannot overflow.
    const std::uint64_t back = static_cast<std::uint64_t>(-(raw + 1)) + 1;
    return back <= soFar ? ResolvedIndex{Fate::Line, soFar - back} : ResolvedIndex{Fate::BeforeFirst, noLine};
}

// What is wrong with an element before any index is looked at, if anything: a corner that does not
// read, no corner, more than can be held, or corners with and without texture indices.
inline std::optional<ElementProblem::Kind> cornerProblem(const ElementLine& read) {
    using Kind = ElementProblem::Kind;
    if (read.unreadable()) return Kind::UnreadableCorner;
    if (read.corners() == 0) return Kind::NoCorners;
    if (read.tooMany()) return Kind::TooManyCorners;
    const std::size_t untextured = read.untexturedCorners();
    if (untextured != 0 && untextured != read.corners()) return Kind::MixedCorners;
    return std::nullopt;
}

// The common case of the rule for texture coordinates: every texture index counts from 1 and
// names one of the known lines. Then, and only then, resolving the coordinates (IndexKinds::
// Coordinates) finds no problem and gives each corner the line raw - 1, so a reader that needs
// only those lines may take them from the indices as they are.
inline bool namesKnownLinesFromOne(const std::vector<std::int64_t>& raw, std::uint64_t known) {
    for (const std::int64_t index : raw) {
        if (index <= 0 || static_cast<std::uint64_t>(index) > known) return false;
    }
    return true;
}

// The kinds of index to resolve: the face scan needs the texture coordinates' alone.
enum class IndexKinds : std::uint8_t { Coordinates, All };

// An element's corners as lines from 0 (noLine where a corner has no index of a kind, or its
// index names no line), and the first problem of its indices in the one order: an index of 0 or
// counting back before the first line, of texture coordinates, then vertices, then normals; then
// in the same order an index past the last known line. refersForward: an index names a line at
// or below the element (past soFar).
struct ResolvedCorners {
    std::vector<ElementCorner> corners;
    std::optional<ElementProblem> problem;
    bool refersForward = false;

    // Resolves the corners of read, an element without a corner problem: with kinds All, read
    // with its vertex and normal indices kept.
    void resolve(const ElementLine& read, const KindCounts& soFar, const KindCounts& known, IndexKinds kinds) {
        using Of = ElementProblem::Of;
        corners.assign(read.corners(), ElementCorner{});
        problem.reset();
        refersForward = false;
        pastLast_.reset();
        if (read.untexturedCorners() == 0) {
            resolveAll(read.textureIndices(), soFar.coordinates, known.coordinates, Of::TextureCoordinate,
                       &ElementCorner::coordinate);
        }
        if (kinds == IndexKinds::All) {
            resolveAll(read.vertexIndices(), soFar.vertices, known.vertices, Of::Vertex, &ElementCorner::vertex);
            resolveAll(read.normalIndices(), soFar.normals, known.normals, Of::Normal, &ElementCorner::normal);
        }
        if (!problem) problem = pastLast_;
    }

private:
    void resolveAll(const std::vector<std::int64_t>& raw, std::uint64_t soFar, std::uint64_t known, ElementProblem::Of of,
                    std::uint64_t ElementCorner::*field) {
        using Fate = ResolvedIndex::Fate;
        using Kind = ElementProblem::Kind;
        for (std::size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] == noIndex) continue;
            const ResolvedIndex index = resolveIndex(raw[k], soFar, known);
            corners[k].*field = index.line;
            switch (index.fate) {
            case Fate::Line: refersForward = refersForward || index.line >= soFar; break;
            case Fate::Zero: noteFirst(problem, {Kind::IndexZero, of, 0, 0}); break;
            case Fate::BeforeFirst: noteFirst(problem, {Kind::IndexBeforeFirst, of, raw[k], 0}); break;
            case Fate::PastLast:
                refersForward = true;
                noteFirst(pastLast_, {Kind::IndexPastLast, of, raw[k], known});
                break;
            }
        }
    }
    static void noteFirst(std::optional<ElementProblem>& first, ElementProblem found) {
        if (!first) first = found;
    }

    std::optional<ElementProblem> pastLast_;
};

// An element line ("f", "l" or "p") as every part of the library takes it from the reader: its
// pieces gathered (a line too long to be held comes in several), then its corners judged and
// resolved by the one rule above.
class ElementReading {
public:
    // Takes a piece of an element line; true once the element is whole. keepAll: its vertex and
    // normal indices are kept too (see ElementLine).
    bool take(const ObjLine& line, bool keepAll) {
        if (line.first) {
            kind_ = line.kind;
            line_ = line.number;
            read_.start(line.kind == LineKind::Face, keepAll);
        }
        read_.take(line);
        return line.last;
    }

    LineKind kind() const { return kind_; }
    std::uint64_t line() const { return line_; }
    const ElementLine& read() const { return read_; }
    // What is wrong with its corners before any index is looked at, if anything.
    std::optional<ElementProblem::Kind> cornerProblem() const { return quorvane::cornerProblem(read_); }
    // Its corners resolved (see ResolvedCorners::resolve): an element without a corner problem.
    ResolvedCorners& resolve(const KindCounts& soFar, const KindCounts& known, IndexKinds kinds) {
        resolved_.resolve(read_, soFar, known, kinds);
        return resolved_;
    }
    // As last resolved.
    ResolvedCorners& resolved() { return resolved_; }
    const ResolvedCorners& resolved() const { return resolved_; }

private:
    LineKind kind_ = LineKind::Face;
    std::uint64_t line_ = 0;
    ElementLine read_;
    ResolvedCorners resolved_;
};

}  // namespace quorvane
