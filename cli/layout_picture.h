// The UV layout as a PNG picture: the busy tiles as a grid with their names, every face
// outlined in a colour of its tile, faces that span tiles filled red, bands at the edges for what
// lies beyond the drawn tiles, and a caption with the counts and with what was left out.
#pragma once

#include <optional>
#include <string>

#include "quorvane/face_report.h"

namespace quorvane::cli {

// Pixels per tile, and the most pixels the grid's longer side may have: a wide layout is drawn
// at a smaller scale, so that the file stays small and a mesh of millions of faces draws in
// seconds.
inline constexpr int pixelsPerTile = 256;
inline constexpr int maxPictureSide = 4096;

// A layout of at most this many tiles a side is drawn whole; a wider one only where most faces
// are, leaving out at each end of each axis tiles that hold at most
// percentLeftOutPerSide % of the faces (rounded up).
inline constexpr int tilesAlwaysDrawn = 64;
inline constexpr int percentLeftOutPerSide = 1;

// Why no picture may be written at picturePath, found before anything is read: it is the source
// itself, or something other than a regular file or a new name. Nothing when it may.
std::optional<std::string> pictureRefusal(const std::string& sourcePath, const std::string& picturePath);

// Draws the faces of the source into a PNG at picturePath, scanning the source again; report is
// the first scan's, which fixes the span of tiles. Returns what went wrong, if anything.
std::optional<std::string> drawLayoutPicture(const std::string& sourcePath, const FaceReport& report,
                                             const std::string& picturePath);

}  // namespace quorvane::cli
