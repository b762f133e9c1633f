// Triangles of a polygon face, for formats that hold triangles only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh_parts.h"

namespace quorvane {

enum class Triangulation : std::uint8_t {
    Fan,              // convex, or with no area
    EarClipped,       // not convex
    FannedUnclipped,  // not convex, and too large (or too slow) to clip: fanned all the same
};

// The tests of a corner as an ear that a polygon's clipping may take, on average over its
// corners: 1 to 3 on every polygon tried (spirals, combs, stars wound over and over, zigzags,
// random polygons that cross themselves). A polygon that would take more is fanned, so that
// the work of a face is bounded by the square of its corners.
inline constexpr std::size_t mostTestsPerCorner = 8;

// Appends the triangles of the polygon with these corners (in the face's order) to triangles, as
// corner numbers from 0, each in the face's winding: n - 2 of them for n corners. A corner in the
// same place as the one before it is cut off first, as a triangle of no area. The rest, where it
// is convex (turning one way in the plane of its Newell normal; collinear corners allowed) or has
// no area, becomes a fan from its first corner; else it is ear clipped in that plane, and where no
// ear is left to clip (a polygon that crosses itself), the rest is a fan. Ear clipping takes time
// with the square of the corners: a polygon of more than maxCornersToClip of them (after those
// cut off), or one that takes more than testsPerCorner tests a corner, is fanned instead.
Triangulation triangulate(const std::vector<Vec3>& polygon, std::vector<std::uint32_t>& triangles, std::size_t maxCornersToClip,
                          std::size_t testsPerCorner = mostTestsPerCorner);

}  // namespace quorvane
