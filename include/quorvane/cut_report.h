// What a cut did: quorvane/cut.h makes it.
#pragma once

#include <cstdint>

namespace quorvane {

// The most tiles a face's texture box may cover for the cut to cut it (see Options::maxCutTiles).
inline constexpr std::uint64_t defaultMaxCutTiles = 1024;

struct CutReport {
    std::uint64_t facesCut = 0;       // faces replaced by pieces, each in one tile's closed square
    std::uint64_t pieces = 0;         // the faces those were replaced by
    std::uint64_t facesWidened = 0;   // faces that span nothing but gained corners on a divided edge
    std::uint64_t facesLeftWhole = 0; // faces and lines that span tiles but were not cut (see quorvane/cut.h)
    std::uint64_t facesOverLimit = 0; // of those, faces whose box covers more tiles than Options::maxCutTiles
    std::uint64_t linesCut = 0;       // "l" lines divided into runs, each in one tile
    // Pairs of positions between which divided edges of other "v" lines had more points together
    // than Options::maxCutTiles: each kept its own, and a mesh closed by position may crack there.
    std::uint64_t placesNotShared = 0;
    std::uint64_t verticesAdded = 0;  // "v" lines
    std::uint64_t coordinatesAdded = 0;  // "vt" lines
    std::uint64_t normalsAdded = 0;      // "vn" lines
};

}  // namespace quorvane
