// The tests' own rule of which tile a face lies in and whether it spans tiles, written from the
// README's words ("Faces") and not from the library: the face's tile is the tile that holds the
// centre of the bounding box of its texture coordinates, none outside tiles 0 to 511; it spans
// tiles when one of its coordinates lies outside that tile's closed square [u, u+1] x [v, v+1].
// The one copy of that rule for every test that judges faces: the asset tests' parts, the cut
// tests and the cut's fuzz check (is any face left spanning?), and the model of the face report.
//
// Coordinates come as doubles: a float read by tinyobjloader or by the face model, widened, so
// that the centre, half the sum of two such numbers, is exact.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

namespace quorvane::model {

using Uv = std::array<double, 2>;
using FaceTile = std::array<int, 2>;  // u, v from 0

inline constexpr int tilesOnAnAxis = 512;

// The tile of a face of these coordinates, or none: no coordinates, one that is not a number, or
// a centre outside tiles 0 to 511.
inline std::optional<FaceTile> faceTile(const std::vector<Uv>& uvs) {
    if (uvs.empty()) return std::nullopt;
    Uv low = uvs.front();
    Uv high = uvs.front();
    for (const Uv& uv : uvs) {
        for (std::size_t axis = 0; axis < 2; ++axis) {
            if (std::isnan(uv[axis])) return std::nullopt;
            low[axis] = std::min(low[axis], uv[axis]);
            high[axis] = std::max(high[axis], uv[axis]);
        }
    }
    FaceTile tile{};
    for (std::size_t axis = 0; axis < 2; ++axis) {
        const double centre = std::floor((low[axis] + high[axis]) / 2);  // not a number for -inf and inf
        if (!(centre >= 0 && centre < tilesOnAnAxis)) return std::nullopt;
        tile[axis] = static_cast<int>(centre);
    }
    return tile;
}

// Whether one of the coordinates lies outside the tile's closed square.
inline bool spansTiles(const std::vector<Uv>& uvs, FaceTile tile) {
    for (const Uv& uv : uvs) {
        for (std::size_t axis = 0; axis < 2; ++axis) {
            if (uv[axis] < tile[axis] || uv[axis] > tile[axis] + 1) return true;
        }
    }
    return false;
}

// Whether a face of these coordinates lies in a tile and spans tiles.
inline bool faceSpansTiles(const std::vector<Uv>& uvs) {
    const std::optional<FaceTile> tile = faceTile(uvs);
    return tile && spansTiles(uvs, *tile);
}

// The tile a single coordinate lies in by the coordinate rule (the floor of each axis), or none
// outside tiles 0 to 511.
inline std::optional<FaceTile> coordinateTile(const Uv& uv) {
    FaceTile tile{};
    for (std::size_t axis = 0; axis < 2; ++axis) {
        const double below = std::floor(uv[axis]);
        if (!(below >= 0 && below < tilesOnAnAxis)) return std::nullopt;
        tile[axis] = static_cast<int>(below);
    }
    return tile;
}

}  // namespace quorvane::model
