// One mesh with a part per tile, as one file: for engines and renderers that do not read UDIM
// tiles. Each face goes to the part its tile and material name (by a template such as
// "<name>_<UDIM>" or "<material>_<UDIM>"); each part gets a material of that name, and a texture
// file named by a second template when one is given.
#pragma once

#include <string>
#include <vector>

#include "quorvane/asset_options.h"
#include "quorvane/error.h"
#include "quorvane/run_options.h"

namespace quorvane {

// The files a format gives a source: outputPrefix (a folder ending in a separator, and perhaps
// the start of a name) followed by the source's file name without ".obj" and the format's ending.
std::vector<std::string> assetFiles(const std::string& sourcePath, const std::string& outputPrefix, AssetFormat format);

// Reads the source and says what writeAsset would write: its files and parts. Writes nothing
// (with cutFirst, but the cut mesh, removed as soon as it is read: see SplitOptions::cutFirst).
Result<AssetReport> planAsset(const std::string& sourcePath, const std::string& outputPrefix, const AssetOptions& options,
                              const RunOptions& run = {});

// Writes the asset. The whole mesh is read into memory first: 12 bytes per vertex and normal, 8
// per texture coordinate, 12 per face corner and 16 per face, and a few hundred per part (about
// 220 for glTF, 270 for USD, 310 for OBJ); glTF adds 8 per vertex line, 16 per vertex of a part,
// 12 per triangle, and 24 per vertex of the largest part while it is made (its JSON is never
// held whole); USD adds 4 per vertex and texture coordinate line and per corner (with offset,
// about 40 per coordinate of a tile).
// Each file is complete or absent (written under a temporary name and renamed); of two files,
// both are written before either is renamed, the second (the buffer, or the material library)
// first, so that a failure (a full disk, a stop request) leaves an older pair as it was. Fails
// before writing anything:
// - with Errc::badElement (naming the line) for a face that cannot be read or names no line;
// - with Errc::outputIsSource when a file to write is the source;
// - with Errc::notRegularFile when a file to write is anything but a regular file or a free name
//   (a link, whatever it names, a device, a pipe, a socket; a folder fails as the system says),
//   which is left as it is;
// - with Errc::stopped when stopRequested says so.
// A source with no face gives a report with no part, and no file.
Result<AssetReport> writeAsset(const std::string& sourcePath, const std::string& outputPrefix, const AssetOptions& options,
                               const RunOptions& run = {});

}  // namespace quorvane
