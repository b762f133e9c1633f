// The triangles of a polygon face (glTF holds triangles only), judged by what any triangulation
// of a simple polygon along its diagonals must be: n - 2 triangles of its corners that cover it
// once, so that their areas add up to the polygon's, none of them turned over.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "asset/triangles.h"

namespace quorvane::test {
namespace {

using Polygon = std::vector<Vec3>;

struct Vector {
    double x = 0.0, y = 0.0, z = 0.0;
};

Vector crossOf(const Vec3& a, const Vec3& b, const Vec3& c) {
    const double ux = double{b.x} - a.x, uy = double{b.y} - a.y, uz = double{b.z} - a.z;
    const double vx = double{c.x} - a.x, vy = double{c.y} - a.y, vz = double{c.z} - a.z;
    return {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
}

double dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Twice the polygon's vector area (Newell's normal): for a simple planar polygon, its area along
// its normal.
Vector twiceArea(const Polygon& polygon) {
    Vector sum;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Vec3& a = polygon[i];
        const Vec3& b = polygon[(i + 1) % polygon.size()];
        sum.x += (double{a.y} - b.y) * (double{a.z} + b.z);
        sum.y += (double{a.z} - b.z) * (double{a.x} + b.x);
        sum.z += (double{a.x} - b.x) * (double{a.y} + b.y);
    }
    return sum;
}

// The triangles cover the simple polygon once: each turns its way (or has no area), and their
// areas add up to its area.
void expectCoveredOnce(const Polygon& polygon, const std::vector<std::uint32_t>& triangles) {
    ASSERT_EQ(triangles.size(), 3 * (polygon.size() - 2));
    const Vector normal = twiceArea(polygon);
    const double area = std::sqrt(dot(normal, normal));
    double sum = 0.0;
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
        for (std::size_t k = 0; k < 3; ++k) ASSERT_LT(triangles[t + k], polygon.size());
        const double along = dot(crossOf(polygon[triangles[t]], polygon[triangles[t + 1]], polygon[triangles[t + 2]]), normal) / area;
        EXPECT_GE(along, -1e-6 * area) << "a triangle turned over";
        sum += std::fabs(along);
    }
    EXPECT_NEAR(sum, area, 1e-6 * area) << "the triangles overlap, or leave part of the face";
}

// Simple polygons that are not convex: a point every 2 pi / n around the centre at a random
// distance (a star, its corners often in a line with their neighbours on a coarse grid), a comb,
// and a spiral whose ears come one after another from its inner end.
Polygon star(std::mt19937& random, std::size_t corners, bool grid) {
    std::uniform_real_distribution<double> distance(0.2, 5.0);
    Polygon polygon;
    for (std::size_t k = 0; k < corners; ++k) {
        const double angle = 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(corners);
        const double r = grid ? std::floor(distance(random)) + 1.0 : distance(random);
        polygon.push_back({static_cast<float>(r * std::cos(angle)), static_cast<float>(r * std::sin(angle)), 0.0f});
    }
    return polygon;
}

Polygon comb(std::size_t teeth) {
    Polygon polygon;
    for (std::size_t k = 0; k < teeth; ++k) {
        polygon.push_back({static_cast<float>(2 * k), 0.0f, 0.0f});
        polygon.push_back({static_cast<float>(2 * k + 1), k % 2 == 0 ? 5.0f : 4.0f, 0.0f});
    }
    polygon.push_back({static_cast<float>(2 * teeth), 0.0f, 0.0f});
    polygon.push_back({static_cast<float>(2 * teeth), -1.0f, 0.0f});
    polygon.push_back({0.0f, -1.0f, 0.0f});
    return Polygon(polygon.rbegin(), polygon.rend());  // counter-clockwise
}

Polygon spiral(std::size_t corners) {
    Polygon out, back;
    for (std::size_t k = 0; k < corners / 2; ++k) {
        const double angle = 0.3 * static_cast<double>(k);
        out.push_back({static_cast<float>((1 + angle) * std::cos(angle)), static_cast<float>((1 + angle) * std::sin(angle)), 0.0f});
        back.push_back({static_cast<float>((1.9 + angle) * std::cos(angle)), static_cast<float>((1.9 + angle) * std::sin(angle)), 0.0f});
    }
    out.insert(out.end(), back.rbegin(), back.rend());
    return out;
}

// The polygon turned out of the z = 0 plane, so that it is clipped in another.
Polygon tilted(const Polygon& polygon) {
    Polygon out;
    for (const Vec3& p : polygon) out.push_back({p.x, 0.6f * p.y, 0.8f * p.y});
    return out;
}

TEST(Triangles, ClipsSimplePolygonsThatAreNotConvexIntoTrianglesThatCoverThemOnce) {
    std::mt19937 random(7);
    std::vector<std::pair<std::string, Polygon>> polygons = {
        {"comb", comb(40)}, {"spiral", spiral(300)}, {"tilted spiral", tilted(spiral(120))}};
    for (int k = 0; k < 300; ++k) {
        const std::size_t corners = 4 + random() % 200;
        polygons.push_back({"star " + std::to_string(k), star(random, corners, k % 2 == 0)});
    }
    std::size_t clipped = 0;
    for (const auto& [name, polygon] : polygons) {
        SCOPED_TRACE(name);
        std::vector<std::uint32_t> triangles;
        const Triangulation made = triangulate(polygon, triangles, 1000);
        EXPECT_NE(made, Triangulation::FannedUnclipped);
        clipped += made == Triangulation::EarClipped ? 1 : 0;
        expectCoveredOnce(polygon, triangles);
    }
    EXPECT_GT(clipped, polygons.size() / 2);  // the stars are seldom convex
}

// The ear clipping's rule, tested afresh at every step: from the corner after the last ear
// clipped, the first corner that turns the polygon's way with no other corner in its triangle
// (one in the place of a corner of the triangle does not count), else the first that does not
// turn, likewise; where there is none, the rest is a fan from its first corner. For polygons in
// the z = 0 plane without two corners in a row in one place, turning counter-clockwise.
std::vector<std::uint32_t> clippedByTheRule(const Polygon& polygon) {
    const auto turn = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        const Vec3 &p = polygon[a], &q = polygon[b], &r = polygon[c];
        return (double{q.x} - p.x) * (double{r.y} - p.y) - (double{q.y} - p.y) * (double{r.x} - p.x);
    };
    const auto samePlace = [&](std::uint32_t a, std::uint32_t b) { return polygon[a].x == polygon[b].x && polygon[a].y == polygon[b].y; };
    std::vector<std::uint32_t> left, triangles;
    for (std::uint32_t k = 0; k < polygon.size(); ++k) left.push_back(k);
    const auto isEar = [&](std::size_t at, bool mayBeFlat) {
        const std::size_t n = left.size();
        const std::uint32_t a = left[(at + n - 1) % n], b = left[at], c = left[(at + 1) % n];
        const double t = turn(a, b, c);
        if (t < 0.0 || (t == 0.0 && !mayBeFlat)) return false;
        for (const std::uint32_t p : left) {
            if (p == a || p == b || p == c || samePlace(p, a) || samePlace(p, b) || samePlace(p, c)) continue;
            if (turn(a, b, p) >= 0.0 && turn(b, c, p) >= 0.0 && turn(c, a, p) >= 0.0) return false;
        }
        return true;
    };
    std::size_t at = 0;
    bool clipped = true;
    while (left.size() > 3 && clipped) {
        clipped = false;
        for (const bool mayBeFlat : {false, true}) {
            for (std::size_t tried = 0; tried < left.size() && !clipped; ++tried) {
                const std::size_t k = (at + tried) % left.size();
                if (!isEar(k, mayBeFlat)) continue;
                const std::size_t n = left.size();
                triangles.insert(triangles.end(), {left[(k + n - 1) % n], left[k], left[(k + 1) % n]});
                left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
                at = k % left.size();
                clipped = true;
            }
            if (clipped) break;
        }
    }
    for (std::size_t k = 1; k + 1 < left.size(); ++k) triangles.insert(triangles.end(), {left[0], left[k], left[k + 1]});
    return triangles;
}

// Each ear is the one the rule finds, though a corner is tested again only when a neighbour of
// it, or the corner found in its triangle, is clipped: on polygons whose corners lie in a line
// (on a coarse grid) or that cross themselves, where a corner clipped may be the only one in
// another's triangle.
TEST(Triangles, ClipsTheEarsTheRuleFinds) {
    std::mt19937 random(11);
    std::size_t compared = 0;
    for (int k = 0; k < 3000; ++k) {
        SCOPED_TRACE(k);
        const std::size_t corners = 4 + random() % 40;
        Polygon polygon;
        for (std::size_t c = 0; c < corners; ++c) {
            const double angle = 2 * std::numbers::pi * static_cast<double>(c) / static_cast<double>(corners);
            const double r = 1.0 + static_cast<double>(random() % 4);
            Vec3 p{static_cast<float>(std::round(2 * r * std::cos(angle))), static_cast<float>(std::round(2 * r * std::sin(angle))), 0.0f};
            if (random() % 10 == 0) p = {static_cast<float>(random() % 9) - 4.0f, static_cast<float>(random() % 9) - 4.0f, 0.0f};
            if (!polygon.empty() && polygon.back().x == p.x && polygon.back().y == p.y) continue;
            polygon.push_back(p);
        }
        if (polygon.size() < 4 || (polygon.front().x == polygon.back().x && polygon.front().y == polygon.back().y) ||
            twiceArea(polygon).z <= 0.0) {
            continue;
        }
        std::vector<std::uint32_t> triangles;
        if (triangulate(polygon, triangles, 1000) != Triangulation::EarClipped) continue;
        ASSERT_EQ(triangles, clippedByTheRule(polygon));
        ++compared;
    }
    EXPECT_GT(compared, 1000u);
}

// A polygon of more corners than allowed, or that would take more tests a corner than allowed,
// is fanned; its triangles are still n - 2 of its corners, in the face's winding.
TEST(Triangles, FansAPolygonBeyondItsLimits) {
    const Polygon teeth = comb(50);  // 103 corners
    struct Case {
        std::string name;
        Polygon polygon;
        std::size_t maxCorners;
        std::size_t testsPerCorner;
        Triangulation made;
    };
    const std::vector<Case> cases = {
        {"as many corners as allowed", teeth, 103, mostTestsPerCorner, Triangulation::EarClipped},
        {"one corner more", teeth, 102, mostTestsPerCorner, Triangulation::FannedUnclipped},
        {"no clipping at all", teeth, 0, mostTestsPerCorner, Triangulation::FannedUnclipped},
        {"spiral, its tests", spiral(200), 200, mostTestsPerCorner, Triangulation::EarClipped},
        {"spiral, one test a corner", spiral(200), 200, 1, Triangulation::FannedUnclipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> triangles;
        EXPECT_EQ(triangulate(c.polygon, triangles, c.maxCorners, c.testsPerCorner), c.made);
        if (c.made == Triangulation::EarClipped) {
            expectCoveredOnce(c.polygon, triangles);
            continue;
        }
        ASSERT_EQ(triangles.size(), 3 * (c.polygon.size() - 2));
        const std::set<std::uint32_t> used(triangles.begin(), triangles.end());
        EXPECT_EQ(used.size(), c.polygon.size()) << "every corner in some triangle";
        EXPECT_LT(*used.rbegin(), c.polygon.size());
    }
}

// A corner in the place of the one before it (the first's: the last) is cut off as a triangle
// of no area before the rest is triangulated: however many there are, the triangles are n - 2,
// the rest covered once.
TEST(Triangles, CutsOffCornersInThePlaceOfTheOneBefore) {
    Polygon polygon;
    for (const Vec3& p : comb(20)) {
        polygon.push_back(p);
        if (polygon.size() % 3 == 0) polygon.insert(polygon.end(), 4, p);
    }
    polygon.push_back(polygon.front());
    Polygon many(100000, Vec3{1.0f, 1.0f, 0.0f});  // a face of one place but for two corners
    many.push_back({2.0f, 1.0f, 0.0f});
    many.push_back({1.0f, 2.0f, 0.0f});
    for (const Polygon* face : {&polygon, &many}) {
        std::vector<std::uint32_t> triangles;
        triangulate(*face, triangles, 1000);
        ASSERT_EQ(triangles.size(), 3 * (face->size() - 2));
        double sum = 0.0;
        const Vector normal = twiceArea(*face);
        for (std::size_t t = 0; t < triangles.size(); t += 3) {
            sum += std::fabs(dot(crossOf((*face)[triangles[t]], (*face)[triangles[t + 1]], (*face)[triangles[t + 2]]), normal));
        }
        EXPECT_NEAR(sum, dot(normal, normal), 1e-6 * dot(normal, normal)) << "the triangles overlap";
    }
}

}  // namespace
}  // namespace quorvane::test
