/*
 * Builds OBJ text for the tile-splitting tests. closedBox and randomGrid generate meshes, and
 * withOwnVertices rewrites a mesh so that each face corner gets a "v" line of its own. When
 * QUORVANE_ASSIMP_MODELS is defined, two more functions read a model and give it coordinates over
 * a few tile lines: one stretches the existing coordinates, the other derives them from positions.
 * Every function is a pure text-to-text step with no shared state, and randomGrid depends only on
 * its seed.
 */
#include "udim_meshes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../test_support.h"

namespace quorvane::test {

std::string closedBox(double moveU, double moveV, double scale) {
    // The cube's eight corners, which faces reference as indices 1 to 8 in this order.
    std::string mesh = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";
    // A cross-shaped net on a 4 x 3 grid of coordinates, one vt per grid point.
    for (int v = 0; v <= 3; ++v) {
        // Twenty coordinates, 5 per row over 4 rows; with moveU 1 and scale 0.25, the point u = 2
        // is written as 1.5.
        for (int u = 0; u <= 4; ++u) {
            std::ostringstream line;
            // Nine significant digits are enough to carry any float value through text unchanged.
            line.precision(9);
            line << "vt " << moveU + u * scale << " " << moveV + v * scale << "\n";
            mesh += line.str();
        }
    }
    // Maps a grid point to its 1-based vt index in row order, so (2, 1) gives 1 + 2 + 5 = 8.
    const auto vt = [](int u, int v) { return 1 + u + 5 * v; };
    const auto face = [&](std::array<int, 4> vertices, std::array<std::array<int, 2>, 4> grid) {
        std::string line = "f";
        for (std::size_t k = 0; k < 4; ++k) line += " " + std::to_string(vertices[k]) + "/" + std::to_string(vt(grid[k][0], grid[k][1]));
        return line + "\n";
    };
    mesh += face({1, 2, 3, 4}, {{{1, 1}, {2, 1}, {2, 2}, {1, 2}}});      // bottom, z = 0 (seen from below)
    mesh += face({5, 8, 7, 6}, {{{1, 0}, {1, 1}, {2, 1}, {2, 0}}});      // top, with seams
    mesh += face({1, 5, 6, 2}, {{{1, 1}, {1, 0}, {2, 0}, {2, 1}}});      // y = 0
    mesh += face({2, 6, 7, 3}, {{{2, 1}, {3, 1}, {3, 2}, {2, 2}}});      // x = 1
    mesh += face({3, 7, 8, 4}, {{{2, 2}, {2, 3}, {1, 3}, {1, 2}}});      // y = 1
    mesh += face({4, 8, 5, 1}, {{{1, 2}, {0, 2}, {0, 1}, {1, 1}}});      // x = 0
    return mesh;
}

std::string withOwnVertices(const std::string& mesh) {
    std::istringstream lines(mesh);
    std::vector<std::string> positions;
    std::string out;
    std::size_t written = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "v") {
            positions.push_back(line);
            continue;
        }
        if (keyword != "f") {
            out += line + "\n";
            continue;
        }
        std::string face = "f";
        std::string own;
        for (std::string corner; words >> corner;) {
            const std::size_t slash = corner.find('/');
            const long index = std::stol(corner.substr(0, slash));
            // A negative index counts back from the positions read so far, so -1 is the latest "v"
            // line; 0 or an index past the end makes at() throw.
            own += positions.at(static_cast<std::size_t>(index > 0 ? index - 1 : static_cast<long>(positions.size()) + index)) + "\n";
            // Corners are renumbered in writing order and keep their "/..." tail, so texture and
            // normal indices still point at the same lines.
            face += " " + std::to_string(++written) + (slash == std::string::npos ? "" : corner.substr(slash));
        }
        out += own + face + "\n";
    }
    return out;
}

std::string randomGrid(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Draws a grid of 2 to 6 cells a side; every later draw follows in a fixed order, so one seed
    // always gives the same text.
    const int size = 2 + static_cast<int>(random() % 5);
    const double a = 0.3 + 2.0 * unit(random);
    const double b = unit(random) - 0.5;
    const double c = unit(random) - 0.5;
    const double d = 0.3 + 2.0 * unit(random);
    // Offsets up to 3 in each axis, which places the affine map across tile lines.
    const double offsetU = 3.0 * unit(random);
    const double offsetV = 3.0 * unit(random);
    std::ostringstream mesh;
    mesh.precision(9);
    const auto uvOf = [&](double x, double y) { return std::array<double, 2>{offsetU + a * x + b * y, offsetV + c * x + d * y}; };
    for (int y = 0; y <= size; ++y) {
        for (int x = 0; x <= size; ++x) mesh << "v " << x << " " << y << " " << 0.25 * x + 0.1 * y << "\n";
    }
    mesh << "vn 0 0 1\nvn 0 0.6 0.8\n";
    int coordinates = 0;
    // Each corner writes a fresh vt, so no two corners share a coordinate index; a seam moves
    // every corner of the cell by 0.01 in u, and the normal alternates between the two "vn" lines
    // by parity.
    const auto corner = [&](int x, int y, bool seam) {
        std::array<double, 2> uv = uvOf(x, y);
        if (seam) uv[0] += 0.01;
        mesh << "vt " << uv[0] << " " << uv[1] << "\n";
        ++coordinates;
        return std::to_string(1 + x + (size + 1) * y) + "/" + std::to_string(coordinates) + "/" + std::to_string(1 + (x + y) % 2);
    };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool seam = random() % 4 == 0;
            if (random() % 2 == 0) {
                const std::string p = corner(x, y, seam), q = corner(x + 1, y, seam), r = corner(x + 1, y + 1, seam),
                                  s = corner(x, y + 1, seam);
                mesh << "f " << p << " " << q << " " << r << " " << s << "\n";
            } else {
                const std::string p = corner(x, y, seam), q = corner(x + 1, y, seam), r = corner(x + 1, y + 1, seam);
                // The second triangle writes its own vts for the shared diagonal instead of
                // reusing those of the first.
                const std::string p2 = corner(x, y, seam), r2 = corner(x + 1, y + 1, seam), s = corner(x, y + 1, seam);
                mesh << "f " << p << " " << q << " " << r << "\nf " << p2 << " " << r2 << " " << s << "\n";
            }
        }
    }
    return mesh.str();
}

#if defined(QUORVANE_ASSIMP_MODELS)
namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

std::string assimpModel(const char* name) { return readFile(std::string(QUORVANE_ASSIMP_MODELS) + "/OBJ/" + name); }

std::string spreadOverTileLines(const std::string& original) {
    // First pass: the box of all parsed coordinates; rfind(..., 0) tests for the "vt " prefix.
    double low[2] = {1e300, 1e300};
    double high[2] = {-1e300, -1e300};
    for (const std::string& line : linesOf(original)) {
        double uv[2];
        if (line.rfind("vt ", 0) != 0 || std::sscanf(line.c_str(), "vt %lf %lf", &uv[0], &uv[1]) != 2) continue;
        for (int axis = 0; axis < 2; ++axis) {
            low[axis] = std::min(low[axis], uv[axis]);
            high[axis] = std::max(high[axis], uv[axis]);
        }
    }
    std::string moved;
    for (const std::string& line : linesOf(original)) {
        double uv[2];
        if (line.rfind("vt ", 0) == 0 && std::sscanf(line.c_str(), "vt %lf %lf", &uv[0], &uv[1]) == 2) {
            std::ostringstream text;
            text.precision(9);
            // Maps the box onto u from 0.37 to 2.67 and v from 0.61 to 2.31; a u in the middle of
            // the box lands on 1.52.
            text << "vt " << 0.37 + 2.3 * (uv[0] - low[0]) / (high[0] - low[0]) << " "
                 << 0.61 + 1.7 * (uv[1] - low[1]) / (high[1] - low[1]);
            moved += text.str() + "\n";
        } else {
            moved += line + "\n";
        }
    }
    return moved;
}

std::string projectedOverTileLines(const std::string& original) {
    std::string textured;
    for (const std::string& line : linesOf(original)) {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        // One vt is written right after each "v", so vt number k sits beside vertex number k, and
        // both positive and negative indices match.
        if (line.rfind("v ", 0) == 0 && std::sscanf(line.c_str(), "v %lf %lf %lf", &x, &y, &z) == 3) {
            std::ostringstream text;
            text.precision(9);
            // For position (1, 0, 1) this writes u = 1.3 + 0.9 * 1.37 = 2.533 and v = 0.8 + 0.7 *
            // 0.61 = 1.227.
            text << "vt " << 1.3 + 0.9 * (x + 0.37 * z) << " " << 0.8 + 0.7 * (y + 0.61 * z);
            textured += line + "\n" + text.str() + "\n";
        } else if (line.rfind("f ", 0) == 0) {
            std::istringstream corners(line.substr(2));
            textured += "f";
            for (std::string corner; corners >> corner;) {
                const std::string vertex = corner.substr(0, corner.find('/'));
                const std::size_t normal = corner.find("//");
                // A corner "4//2" becomes "4/4/2": the text after the first slash of "//" keeps
                // the normal index.
                textured += " " + vertex + "/" + vertex + (normal == std::string::npos ? "" : corner.substr(normal + 1));
            }
            textured += "\n";
        } else {
            textured += line + "\n";
        }
    }
    return textured;
}
#endif

}  // namespace quorvane::test
