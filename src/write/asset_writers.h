// The writers of the one-file formats (see quorvane/asset.h), each from the mesh in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plan/mesh_parts.h"
#include "platform/source.h"
#include "quorvane/asset_options.h"

namespace quorvane {

struct AssetTarget {
    const Source& source;
    const AssetOptions& options;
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

// A name as OBJ and MTL lines hold it ("usemtl", "newmtl", "mtllib"): readers take one word, so
// each blank becomes "_".
std::string oneWord(std::string name);

// A file name as a URI reference: every byte but letters, digits and "-._~/" percent-encoded.
std::string uriOfFileName(const std::string& name);

}  // namespace quorvane
