// The UV layout as a PNG picture: the occupied tiles as a grid with their names, every face
// outlined in a colour of its tile, faces that span tiles filled red, and a caption with the
// counts.
#pragma once

#include <optional>
#include <string>

#include "quorvane/face_report.h"

namespace quorvane::cli {

// Pixels per tile, and the most pixels the picture's longer side may have: a wide layout is
// drawn at a smaller scale, so that the file stays small and a mesh of millions of faces draws
// in seconds.
inline constexpr int pixelsPerTile = 256;
inline constexpr int maxPictureSide = 4096;

// Draws the faces of the source into a PNG at picturePath, scanning the source again; report is
// the first scan's, which fixes the span of tiles. Returns what went wrong, if anything.
std::optional<std::string> drawLayoutPicture(const std::string& sourcePath, const FaceReport& report,
                                             const std::string& picturePath);

}  // namespace quorvane::cli
