// Triangles of a polygon face, for formats that hold triangles only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh_parts.h"

namespace quorvane {

enum class Triangulation : std::uint8_t {
    Fan,                  // convex, or with no area
    EarClipped,           // not convex
    FanOfTooManyCorners,  // not convex, and too large to clip
};

// Ear clipping takes time with the square of the corners; a face larger than this that is not
// convex is fanned as a convex one would be, and said so.
inline constexpr std::size_t maxCornersToClip = 16384;

// Appends the triangles of the polygon with these corners (in the face's order) to triangles, as
// corner numbers from 0, each in the face's winding: n - 2 of them for n corners. A corner in the
// same place as the one before it is cut off first, as a triangle of no area. The rest, where it
// is convex (turning one way in the plane of its Newell normal; collinear corners allowed) or has
// no area, becomes a fan from its first corner; else it is ear clipped in that plane, and where no
// ear is left to clip (a polygon that crosses itself), the rest is a fan.
Triangulation triangulate(const std::vector<Vec3>& polygon, std::vector<std::uint32_t>& triangles);

}  // namespace quorvane
