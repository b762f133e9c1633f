// quorvane split --format gltf, glb or usda, or --content materials: each mesh as one file with
// a part per tile.
#pragma once

#include "arguments.h"

namespace quorvane::cli {

int runAssets(const Command& command);

}  // namespace quorvane::cli
