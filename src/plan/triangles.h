// Triangles of a polygon face, for formats that hold triangles only.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh_parts.h"

namespace quorvane {

// Appends the triangles of the polygon with these corners (in the face's order) to triangles, as
// corner numbers from 0, each in the face's winding. A convex polygon (turning one way in the
// plane of its Newell normal; collinear corners allowed) or a degenerate one (no area) becomes a
// fan from its first corner; any other is ear clipped in that plane. Returns whether it was ear
// clipped. Where no ear is left to clip (a polygon that crosses itself), the rest is a fan.
bool triangulate(const std::vector<Vec3>& polygon, std::vector<std::uint32_t>& triangles);

}  // namespace quorvane
