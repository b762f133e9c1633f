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

// Cuts off, as a triangle of no area, each corner in the same place as the one before it (the
// first's is the last), until three are left: turns of zero length would hide a concave corner
// from the test of convexity, and hold up the ear clipping. The triangle keeps the corner's
// coordinate and normal in the primitive, and cutting an ear keeps the rest a polygon of the
// face's corners. One pass: a face of a million corners in one place takes no longer than any.
std::vector<std::uint32_t> withoutRepeatedPlaces(const std::vector<Vec3>& polygon, std::vector<std::uint32_t>& triangles) {
    const auto n = static_cast<std::uint32_t>(polygon.size());
    std::vector<std::uint32_t> left;
    left.reserve(n);
    std::uint32_t corners = n;
    for (std::uint32_t corner = 0; corner < n; ++corner) {
        // Before the first is kept, the one before it is the last, not looked at yet.
        const std::uint32_t before = left.empty() ? n - 1 : left.back();
        if (corners <= 3 || !samePlace(polygon[corner], polygon[before])) {
            left.push_back(corner);
            continue;
        }
        triangles.insert(triangles.end(), {before, corner, corner + 1 < n ? corner + 1 : left.front()});
        --corners;
    }
    return left;
}

bool inside(Point2 p, Point2 a, Point2 b, Point2 c) { return turn(a, b, p) >= 0.0 && turn(b, c, p) >= 0.0 && turn(c, a, p) >= 0.0; }

// What is known of a remaining corner as an ear.
enum class Ear : std::uint8_t {
    Unknown,  // not tested, or since a neighbour or a corner in its triangle was clipped
    Reflex,   // turns against the polygon
    Blocked,  // another corner lies in its triangle
    Flat,     // does not turn: an ear only where no corner that turns is one
    Yes,
};

// Whether p, another corner than a, b and c, lies in their triangle (a corner in the same place
// as one of theirs does not).
bool blocks(Point2 p, Point2 a, Point2 b, Point2 c) {
    const bool atACorner = (p.x == a.x && p.y == a.y) || (p.x == b.x && p.y == b.y) || (p.x == c.x && p.y == c.y);
    return !atACorner && inside(p, a, b, c);
}

// The corner at `at` of the remaining ones as an ear: it turns the polygon's way (Flat where it
// does not turn) and no other remaining corner lies in its triangle (else that corner, the first
// found, is its blocker).
Ear earAt(const std::vector<Point2>& flat, const std::vector<std::uint32_t>& left, std::size_t at, std::uint32_t& blocker) {
    const std::size_t n = left.size();
    const std::uint32_t a = left[(at + n - 1) % n], b = left[at], c = left[(at + 1) % n];
    const double t = turn(flat[a], flat[b], flat[c]);
    if (t < 0.0) return Ear::Reflex;
    for (const std::uint32_t other : left) {
        if (other != a && other != b && other != c && blocks(flat[other], flat[a], flat[b], flat[c])) {
            blocker = other;
            return Ear::Blocked;
        }
    }
    return t > 0.0 ? Ear::Yes : Ear::Flat;
}

constexpr std::size_t noEar = static_cast<std::size_t>(-1);

// The ear clipping of one polygon. What is known of each corner is kept until it may have
// changed: until a neighbour of it is clipped, or the corner found in its triangle (seen when
// the corner is looked at again). So each ear found is the one a test of every corner would
// find, but a corner is tested again only after such a change: in a spiral, the work grows with
// the square of the corners, not their cube.
class EarClipping {
public:
    EarClipping(const std::vector<Point2>& flat, std::vector<std::uint32_t> left, std::size_t testsPerCorner)
        : flat_(flat),
          left_(std::move(left)),
          ears_(left_.size(), Ear::Unknown),
          blockers_(left_.size(), 0),
          clipped_(flat.size(), false),
          testsLeft_(testsPerCorner * left_.size()) {}

    // Clips ears, each the first from where the last one was: one that turns the polygon's way
    // if any, else one that does not turn; where none is left (a polygon that crosses itself),
    // or the tests allowed are used up, the rest is a fan. False in the second case.
    bool run(std::vector<std::uint32_t>& triangles) {
        std::size_t at = 0;
        std::size_t k = 0;
        while (left_.size() > 3) {
            k = find(at, Ear::Yes);
            if (k == noEar) k = find(at, Ear::Flat);
            if (k == noEar || k == outOfTests) break;
            at = clip(k, triangles);
        }
        fan(left_, triangles);
        return k != outOfTests;
    }

private:
    static constexpr std::size_t outOfTests = noEar - 1;

    // The first ear from `at` on that is Yes, or also Flat.
    std::size_t find(std::size_t at, Ear least) {
        for (std::size_t tried = 0; tried < left_.size(); ++tried) {
            const std::size_t k = (at + tried) % left_.size();
            if (ears_[k] == Ear::Blocked && clipped_[blockers_[k]]) ears_[k] = Ear::Unknown;
            if (ears_[k] == Ear::Unknown) {
                if (testsLeft_ == 0) return outOfTests;
                --testsLeft_;
                ears_[k] = earAt(flat_, left_, k, blockers_[k]);
            }
            if (ears_[k] == Ear::Yes || ears_[k] == least) return k;
        }
        return noEar;
    }

    // Clips the ear at k; where to look next: the corner after it.
    std::size_t clip(std::size_t k, std::vector<std::uint32_t>& triangles) {
        const std::size_t n = left_.size();
        const std::uint32_t gone = left_[k];
        triangles.insert(triangles.end(), {left_[(k + n - 1) % n], gone, left_[(k + 1) % n]});
        left_.erase(left_.begin() + static_cast<std::ptrdiff_t>(k));
        ears_.erase(ears_.begin() + static_cast<std::ptrdiff_t>(k));
        blockers_.erase(blockers_.begin() + static_cast<std::ptrdiff_t>(k));
        const std::size_t next = k % left_.size();
        ears_[(next + left_.size() - 1) % left_.size()] = Ear::Unknown;
        ears_[next] = Ear::Unknown;
        clipped_[gone] = true;
        return next;
    }

    const std::vector<Point2>& flat_;
    std::vector<std::uint32_t> left_;
    std::vector<Ear> ears_;                // of each corner of left_
    std::vector<std::uint32_t> blockers_;  // of each corner of left_ that is Blocked
    std::vector<bool> clipped_;            // of each corner of the polygon: a Blocked corner whose
                                           // blocker is clipped is tested again
    std::size_t testsLeft_;
};

}  // namespace

Triangulation triangulate(const std::vector<Vec3>& polygon, std::vector<std::uint32_t>& triangles, std::size_t maxCornersToClip,
                          std::size_t testsPerCorner) {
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
        return Triangulation::FannedUnclipped;
    }
    return EarClipping(flat, left, testsPerCorner).run(triangles) ? Triangulation::EarClipped : Triangulation::FannedUnclipped;
}

}  // namespace quorvane
