// Faces as tinyobjloader reads an OBJ file: the tests' own view of a mesh, apart from the
// library's reader.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tiny_obj_loader.h"

namespace quorvane::test {

using Point3 = std::array<double, 3>;
using Point2 = std::array<double, 2>;

struct ObjFace {
    std::vector<Point3> positions;
    std::vector<int> vertices;
    std::vector<Point2> uvs;      // empty when untextured
    std::vector<Point3> normals;  // empty unless every corner has one
    std::string material;         // empty under none
};

std::vector<ObjFace> facesOf(const tinyobj::ObjReader& reader);

}  // namespace quorvane::test
