// The box of a face's texture coordinates, and what the face report judges by it: the face is in
// the tile that holds the box's centre, and spans tiles when the box reaches out of that tile's
// closed square. Every part of the library that asks which tile a face is in asks this.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "quorvane/tiles.h"

namespace quorvane {

class FaceBox {
public:
    void add(UvPair uv) {
        notANumber_ = notANumber_ || std::isnan(uv.u) || std::isnan(uv.v);
        minU_ = std::min(minU_, uv.u);
        maxU_ = std::max(maxU_, uv.u);
        minV_ = std::min(minV_, uv.v);
        maxV_ = std::max(maxV_, uv.v);
    }

    // The tile of the box's centre, or nothing when it lies outside tiles 0 to 511 or a
    // coordinate is not a number.
    std::optional<Tile> tile() const {
        // The centre in double, where the sum of two floats is exact.
        const double tileU = std::floor((static_cast<double>(minU_) + static_cast<double>(maxU_)) / 2.0);
        const double tileV = std::floor((static_cast<double>(minV_) + static_cast<double>(maxV_)) / 2.0);
        if (notANumber_ || !(tileU >= 0.0 && tileU < tilesPerAxis && tileV >= 0.0 && tileV < tilesPerAxis)) {
            return std::nullopt;
        }
        return Tile{static_cast<std::int32_t>(tileU), static_cast<std::int32_t>(tileV)};
    }

    // Whether the box reaches out of the tile's closed square.
    bool spans(Tile tile) const {
        const double u = tile.u;
        const double v = tile.v;
        return minU_ < u || maxU_ > u + 1.0 || minV_ < v || maxV_ > v + 1.0;
    }

private:
    float minU_ = std::numeric_limits<float>::infinity();
    float maxU_ = -std::numeric_limits<float>::infinity();
    float minV_ = std::numeric_limits<float>::infinity();
    float maxV_ = -std::numeric_limits<float>::infinity();
    bool notANumber_ = false;
};

}  // namespace quorvane
