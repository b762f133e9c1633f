// What a cut is asked and what it did: the words of quorvane/cut.h, and of the calls that cut
// a mesh first.
#pragma once

#include <cstdint>

namespace quorvane {

inline constexpr std::uint64_t defaultMaxCutTiles = 1024;

struct CutOptions {
    // The cut leaves whole (and counts) a face whose texture coordinates' box covers more tiles
    // than this, which it could cut into as many pieces: a face of 100 bytes over all 512 x 512
    // tiles would take hundreds of megabytes. 0: no limit.
    std::uint64_t maxTiles = defaultMaxCutTiles;
};

struct CutReport {
    std::uint64_t facesCut = 0;       // faces replaced by pieces, each in one tile's closed square
    std::uint64_t pieces = 0;         // the faces those were replaced by
    std::uint64_t facesWidened = 0;   // faces that span nothing but gained corners on a divided edge
    std::uint64_t facesLeftWhole = 0; // faces and lines that span tiles but were not cut (see quorvane/cut.h)
    std::uint64_t facesOverLimit = 0; // of those, faces whose box covers more tiles than CutOptions::maxTiles
    std::uint64_t linesCut = 0;       // "l" lines divided into runs, each in one tile
    // Pairs of positions between which divided edges of other "v" lines had more points together
    // than CutOptions::maxTiles: each kept its own, and a mesh closed by position may crack there.
    std::uint64_t placesNotShared = 0;
    std::uint64_t verticesAdded = 0;  // "v" lines
    std::uint64_t coordinatesAdded = 0;  // "vt" lines
    std::uint64_t normalsAdded = 0;      // "vn" lines
};

}  // namespace quorvane
