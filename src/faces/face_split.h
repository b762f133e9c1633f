// A split by faces: each coordinate keeps its value in the files of the tiles whose faces use
// it, and the tiles written are the tiles of faces (and of coordinates that no face uses).
#pragma once

#include <optional>
#include <string>

#include "uvtiles/split.h"

namespace quorvane {

// As splitUvTiles, by the face rule: the same events, results and failures.
SplitResult splitUvTilesByFaces(const std::string& sourcePath, const std::string& outputPrefix,
                                const SplitOptions& options, const SplitObserver& observer);

struct FaceScanResult;
// Why the per-tile meshes of a scan made with keepElements cannot be written, if they cannot.
std::optional<SplitFailure> ownFacesFailure(const FaceScanResult& scan, const std::string& sourcePath);

}  // namespace quorvane
