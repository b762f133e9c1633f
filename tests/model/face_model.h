// A second, deliberately simple statement of the face report's rules (the README's "Faces"), for
// differential tests of the face scan and for judging a cut mesh: whole lines in memory, the
// coordinates as the split's model reads them, every face judged by the tests' own rule
// (face_tile.h). It shares no code with the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "face_tile.h"

namespace quorvane::model {

struct ModelTileCounts {
    std::uint64_t coordinates = 0;    // by the coordinate rule
    std::uint64_t onBorder = 0;       // of those, with u or v whole
    std::uint64_t faces = 0;          // faces whose tile it is
    std::uint64_t spanningFaces = 0;  // of those, faces that span tiles
    bool operator==(const ModelTileCounts&) const = default;
};

struct ModelListedFace {
    std::uint64_t line = 0;              // from 1
    bool spans = false;                  // else bad
    std::vector<FaceTile> tiles;         // spanning: the tiles its coordinates lie in, by u then v
    bool operator==(const ModelListedFace&) const = default;
};

struct ModelFaceReport {
    std::map<FaceTile, ModelTileCounts> tiles;  // tiles with coordinates or faces
    std::uint64_t coordinates = 0;
    std::uint64_t coordinatesOutside = 0;
    std::uint64_t coordinatesOnBorder = 0;
    std::uint64_t faces = 0;
    std::uint64_t spanningFaces = 0;
    std::uint64_t badFaces = 0;
    std::uint64_t untexturedFaces = 0;
    std::uint64_t facesOutside = 0;
    // "l" lines with a corner that cannot be read: whether such a line carries texture indices,
    // and so is a face (a bad one), the rules do not say. Each is in neither count above; the
    // library's faces and bad faces may each be up to this many more.
    std::uint64_t uncertainLines = 0;
    std::vector<ModelListedFace> listed;  // the first listLimit faces that span or are bad, by line
};

// The face report of text, or nothing where the model cannot tell: an index of exactly 19
// significant digits (readable or not near the edge of 64 bits). A number of 20 digits or more is
// an unreadable corner.
std::optional<ModelFaceReport> modelFaceReport(std::string_view text, std::size_t listLimit = 0);

}  // namespace quorvane::model
