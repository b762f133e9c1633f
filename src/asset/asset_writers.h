// The writers of the one-file formats (see quorvane/asset.h), each from the mesh in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh_parts.h"
#include "platform/source.h"
#include "quorvane/asset_options.h"
#include "quorvane/run_options.h"

namespace quorvane {

struct AssetTarget {
    const Source& source;
    const AssetOptions& options;
    const RunOptions& run;
    std::vector<std::string> files;     // as assetFiles gives them
    std::string name;                   // the mesh's: the source's file name without ".obj"
    std::vector<std::string> textures;  // each part's texture file, or empty
};

// glTF: binary, one ".glb"; else the ".gltf" and its buffer. faces: the faces by part. Counts
// the faces triangulated otherwise than as a fan in report.
Result<void> writeGltf(const MeshParts& mesh, const std::vector<std::uint32_t>& faces, const AssetTarget& target,
                       bool binary, AssetReport& report);
Result<void> writeUsda(const MeshParts& mesh, const AssetTarget& target);
// Reads the source again for the lines it copies.
Result<void> writeObjWithMaterials(const MeshParts& mesh, const std::vector<std::uint32_t>& faces, const AssetTarget& target);

// A name as OBJ and MTL lines hold it as a word ("usemtl", "newmtl", "mtllib"): each blank,
// control byte and backslash becomes "_". Readers take one word; some end a line at a control
// byte (tinyobjloader at NUL, and every reader at a line feed or carriage return) or take one
// (a vertical tab) for a blank, and read a backslash as an escape (tinyobjloader's "mtllib") or,
// at a line's end, as the line going on.
std::string oneWord(std::string name);
// A texture's file name as "map_Kd" holds it, to the line's end: each control byte, and a
// backslash at its end, becomes "_".
std::string oneLine(std::string name);
// Each part's material name in OBJ and MTL: its name where that is one word already, else its
// one-word form, followed by "_2", "_3" and so on where that is taken, so that no two parts
// share one.
std::vector<std::string> materialNames(const MeshParts& mesh);

// A file name as a URI reference: every byte but letters, digits and "-._~/" percent-encoded.
std::string uriOfFileName(const std::string& name);

}  // namespace quorvane
