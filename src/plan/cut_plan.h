// The plan of a cut: which elements of a source are rewritten, as what, and the lines added.
// See quorvane/cut.h for what a cut does.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/source.h"
#include "quorvane/cut_report.h"
#include "quorvane/options.h"

namespace quorvane {

// No line: a corner without a texture coordinate or a normal.
inline constexpr std::uint64_t noLine = std::numeric_limits<std::uint64_t>::max();

// A corner: the indices from 0 of its lines, the source's or added ones (numbered after the
// source's lines of their kind).
struct CutCorner {
    std::uint64_t vertex = noLine;
    std::uint64_t coordinate = noLine;
    std::uint64_t normal = noLine;
};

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

// An element written in place of the source's: faces, or for an "l" line its runs.
struct RewrittenElement {
    std::uint64_t element = 0;  // among the source's "f", "l" and "p" lines, from 0
    bool isFace = true;
    std::vector<std::vector<CutCorner>> parts;
};

struct CutPlan {
    // The source's lines of each kind ("vt" lines that hold a number).
    std::uint64_t vertices = 0;
    std::uint64_t coordinates = 0;
    std::uint64_t normals = 0;
    std::uint64_t elements = 0;
    std::vector<RewrittenElement> rewritten;  // in source order
    std::vector<Between> addedVertices;
    std::vector<UvPoint> addedCoordinates;
    std::vector<Between> addedNormals;  // renormalised once interpolated
    // The source's vertices and normals the added ones are made of, sorted.
    std::vector<std::uint64_t> neededVertices;
    std::vector<std::uint64_t> neededNormals;
    CutReport report;
};

// Reads the source once for its lines, its coordinates and where the faces that span tiles cross
// tile lines (once more, for the crossings, where an element refers to a line further down), and
// once more for every element that uses a divided edge, and its pieces, where anything is cut.
Result<CutPlan> planCut(const Source& source, const Options& options);

}  // namespace quorvane
