#include "triangles.h"

#include <cmath>
#include <cstddef>

namespace quorvane {

namespace {

struct Point2 {
    double x = 0.0;
    double y = 0.0;
};

bool samePlace(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Twice the signed area of a, b, c: positive when they turn counter-clockwise.
double turn(Point2 a, Point2 b, Point2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// The corners in the plane the polygon's Newell normal is most nearly along, turning
// counter-clockwise where its area is positive (indexed as the polygon); empty for a polygon
// with no area.
std::vector<Point2> inItsPlane(const std::vector<Vec3>& polygon, const std::vector<std::uint32_t>& corners) {
    double nx = 0.0, ny = 0.0, nz = 0.0;
    const std::size_t n = corners.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& a = polygon[corners[i]];
        const Vec3& b = polygon[corners[(i + 1) % n]];
        nx += (static_cast<double>(a.y) - b.y) * (static_cast<double>(a.z) + b.z);
        ny += (static_cast<double>(a.z) - b.z) * (static_cast<double>(a.x) + b.x);
        nz += (static_cast<double>(a.x) - b.x) * (static_cast<double>(a.y) + b.y);
    }
    const double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
    if (!(ax > 0.0 || ay > 0.0 || az > 0.0)) return {};  // no area, or not a number
    std::vector<Point2> flat(polygon.size());
    for (const std::uint32_t k : corners) {
        const Vec3& p = polygon[k];
        if (az >= ax && az >= ay) {
            flat[k] = {p.x, nz > 0.0 ? p.y : -static_cast<double>(p.y)};
        } else if (ax >= ay) {
            flat[k] = {p.y, nx > 0.0 ? p.z : -static_cast<double>(p.z)};
        } else {
            flat[k] = {p.z, ny > 0.0 ? p.x : -static_cast<double>(p.x)};
        }
    }
    return flat;
}

bool isConvex(const std::vector<Point2>& flat, const std::vector<std::uint32_t>& corners) {
    const std::size_t n = corners.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (turn(flat[corners[i]], flat[corners[(i + 1) % n]], flat[corners[(i + 2) % n]]) < 0.0) return false;
    }
    return true;
}

void fan(const std::vector<std::uint32_t>& corners, std::vector<std::uint32_t>& triangles) {
    for (std::size_t i = 1; i + 1 < corners.size(); ++i) triangles.insert(triangles.end(), {corners[0], corners[i], corners[i + 1]});
}

// Cuts off, as a triangle of no area, each corner in the same place as the one before it:
// turns of zero length would hide a concave corner from the test of convexity, and hold up the
// ear clipping. The triangle keeps the corner's coordinate and normal in the primitive, and
// cutting an ear keeps the rest a polygon of the face's corners.
std::vector<std::uint32_t> withoutRepeatedPlaces(const std::vector<Vec3>& polygon, std::vector<std::uint32_t>& triangles) {
    std::vector<std::uint32_t> left;
    left.reserve(polygon.size());
    for (std::uint32_t k = 0; k < polygon.size(); ++k) left.push_back(k);
    for (std::size_t i = 0; i < left.size() && left.size() > 3;) {
        const std::size_t n = left.size();
        const std::uint32_t before = left[(i + n - 1) % n];
        if (!samePlace(polygon[left[i]], polygon[before])) {
            ++i;
            continue;
        }
        triangles.insert(triangles.end(), {before, left[i], left[(i + 1) % n]});
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return left;
}

bool inside(Point2 p, Point2 a, Point2 b, Point2 c) { return turn(a, b, p) >= 0.0 && turn(b, c, p) >= 0.0 && turn(c, a, p) >= 0.0; }

// Whether the corner at `at` of the remaining ones is an ear: it turns the polygon's way
// (strictly, unless lenient) and no other remaining corner lies in its triangle.
bool isEar(const std::vector<Point2>& flat, const std::vector<std::uint32_t>& left, std::size_t at, bool lenient) {
    const std::size_t n = left.size();
    const std::uint32_t a = left[(at + n - 1) % n], b = left[at], c = left[(at + 1) % n];
    const double t = turn(flat[a], flat[b], flat[c]);
    if (t < 0.0 || (t == 0.0 && !lenient)) return false;
    for (const std::uint32_t other : left) {
        if (other == a || other == b || other == c) continue;
        const Point2 p = flat[other];
        const bool atACorner = (p.x == flat[a].x && p.y == flat[a].y) || (p.x == flat[b].x && p.y == flat[b].y) ||
                               (p.x == flat[c].x && p.y == flat[c].y);
        if (!atACorner && inside(p, flat[a], flat[b], flat[c])) return false;
    }
    return true;
}

void clipEars(const std::vector<Point2>& flat, std::vector<std::uint32_t> left, std::vector<std::uint32_t>& triangles) {
    std::size_t at = 0;
    while (left.size() > 3) {
        bool clipped = false;
        for (int pass = 0; pass < 2 && !clipped; ++pass) {
            for (std::size_t tried = 0; tried < left.size(); ++tried) {
                const std::size_t k = (at + tried) % left.size();
                if (!isEar(flat, left, k, pass == 1)) continue;
                const std::size_t n = left.size();
                triangles.insert(triangles.end(), {left[(k + n - 1) % n], left[k], left[(k + 1) % n]});
                left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
                at = k % left.size();
                clipped = true;
                break;
            }
        }
        if (!clipped) break;
    }
    fan(left, triangles);
}

}  // namespace

Triangulation triangulate(const std::vector<Vec3>& polygon, std::vector<std::uint32_t>& triangles) {
    if (polygon.size() == 3) {  // most faces: no list of corners to make
        triangles.insert(triangles.end(), {0, 1, 2});
        return Triangulation::Fan;
    }
    const std::vector<std::uint32_t> left = withoutRepeatedPlaces(polygon, triangles);
    const std::vector<Point2> flat = left.size() > 3 ? inItsPlane(polygon, left) : std::vector<Point2>{};
    if (flat.empty() || isConvex(flat, left)) {
        fan(left, triangles);
        return Triangulation::Fan;
    }
    if (left.size() > maxCornersToClip) {
        fan(left, triangles);
        return Triangulation::FanOfTooManyCorners;
    }
    clipEars(flat, left, triangles);
    return Triangulation::EarClipped;
}

}  // namespace quorvane
