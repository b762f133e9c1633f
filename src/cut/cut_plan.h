// The plan of a cut: which elements of a source are rewritten, as what, and the lines added.
// See quorvane/cut.h for what a cut does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "obj/resolved_element.h"
#include "platform/source.h"
#include "quorvane/cut_options.h"
#include "quorvane/run_options.h"

namespace quorvane {

// A corner of the cut: the lines from 0 it names, the source's or added ones (numbered after the
// source's lines of their kind).
using CutCorner = ElementCorner;

// An added position or normal: the point at t on the way from line a to line b (each the
// source's or an added one made before it).
struct Between {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    double t = 0.0;
};

struct UvPoint {
    double u = 0.0;
    double v = 0.0;
};


// An element written in place of the source's: faces, or for an "l" line its runs. Its corners
// are numbered as in the cut mesh (from 0), the lines added before it counted in.
struct RewrittenElement {
    std::uint64_t element = 0;  // among the source's "f", "l" and "p" lines, from 0
    bool isFace = true;
    std::vector<std::vector<CutCorner>> parts;
    KindCounts linesAbove;   // the source's lines of each kind above the element
    bool refersBack = true;  // every index of the source's element names a line above it
    KindCounts addedBefore;  // the added lines that go just before it (see CutPlan)
};

// Where the lines the cut adds shift the source's own: the added lines of one kind that go before
// the source's line "from" of that kind (from 0) and every later one, counted over all places.
struct Shift {
    std::uint64_t from = 0;
    std::uint64_t added = 0;
};

// How many added lines of a kind go before the source's line "line" of that kind (from 0).
inline std::uint64_t shiftAt(const std::vector<Shift>& shifts, std::uint64_t line) {
    const auto after = std::upper_bound(shifts.begin(), shifts.end(), line, [](std::uint64_t at, const Shift& shift) { return at < shift.from; });
    return after == shifts.begin() ? 0 : std::prev(after)->added;
}

struct CutPlan {
    // The source's lines of each kind ("vt" lines that hold a number).
    std::uint64_t vertices = 0;
    std::uint64_t coordinates = 0;
    std::uint64_t normals = 0;
    std::uint64_t elements = 0;
    bool refersFurther = false;  // an element refers to a line further down
    // An element's corners cannot all be read: its indices may name lines past the last of their
    // kind (the cut refuses such an index only where it can read the element).
    bool unreadableElements = false;
    std::vector<std::uint64_t> wordless;  // "vt" lines that hold no number, among the "vt" lines, from 0
    std::vector<RewrittenElement> rewritten;  // in source order
    // The added lines of each kind in the order they are written, numbered after the source's own
    // lines of their kind (the ends of a Between are numbered so too). Each goes just before the
    // first rewritten element that uses it and refers only to lines above it, so that the cut
    // mesh refers back wherever its source did (some readers take no index to a line further
    // down); the rest go after the source's last line.
    std::vector<Between> addedVertices;
    std::vector<UvPoint> addedCoordinates;
    std::vector<Between> addedNormals;  // renormalised once interpolated
    // Where the added lines shift the source's lines of each kind, by "from", ascending: the
    // indices of elements that are not rewritten change by these.
    std::vector<Shift> vertexShifts;
    std::vector<Shift> coordinateShifts;
    std::vector<Shift> normalShifts;
    // The source's vertices and normals the added ones are made of, sorted.
    std::vector<std::uint64_t> neededVertices;
    std::vector<std::uint64_t> neededNormals;
    CutReport report;
};

inline constexpr std::uint64_t noAnchor = std::numeric_limits<std::uint64_t>::max();

// For each added line of a kind, in the order it was made: the rewritten element (its place in
// CutPlan::rewritten) just before which it goes, or noAnchor for after the source's last line. A
// line missing at the end of a list goes after the last line too.
struct AddedAnchors {
    std::vector<std::uint64_t> vertices;
    std::vector<std::uint64_t> coordinates;
    std::vector<std::uint64_t> normals;
};

// Orders each kind's added lines as the cut mesh holds them (by where they go, then in the order
// they were made, so that a line made of others follows them where they go together), and
// numbers every corner of the rewritten elements, and the ends of the added points, as the cut
// mesh does; notes the shifts of the source's lines and each rewritten element's added lines.
// (cut_placement.cpp)
void placeAddedLines(CutPlan& plan, const AddedAnchors& anchors);

// Reads the source once for its lines, its coordinates and where the faces that span tiles cross
// tile lines (once more, for the crossings, where an element refers to a line further down), and
// once more for every element that uses a divided edge, and its pieces, where anything is cut.
Result<CutPlan> planCut(const Source& source, const CutOptions& options, const RunOptions& run);

}  // namespace quorvane
