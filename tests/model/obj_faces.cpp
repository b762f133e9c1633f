/*
 * Flattens every shape tinyobjloader read into one ObjFace per face, shape after shape. Each
 * corner's position, texture coordinate and normal are looked up by index in the shared attribute
 * arrays.
 */
#include "obj_faces.h"

namespace quorvane::test {

std::vector<ObjFace> facesOf(const tinyobj::ObjReader& reader) {
    const tinyobj::attrib_t& attrib = reader.GetAttrib();
    std::vector<ObjFace> faces;
    for (const tinyobj::shape_t& shape : reader.GetShapes()) {
        std::size_t at = 0;
        // Each shape's indices run face after face, so at advances by the corner count to reach
        // the next face's first corner.
        for (std::size_t f = 0; f < shape.mesh.num_face_vertices.size(); ++f) {
            const std::size_t corners = shape.mesh.num_face_vertices[f];
            ObjFace face;
            bool normals = true;
            for (std::size_t k = 0; k < corners; ++k) {
                const tinyobj::index_t& index = shape.mesh.indices[at + k];
                const auto v = static_cast<std::size_t>(index.vertex_index);
                face.vertices.push_back(index.vertex_index);
                face.positions.push_back({attrib.vertices[3 * v], attrib.vertices[3 * v + 1], attrib.vertices[3 * v + 2]});
                // A corner without a texture index adds no uv, so uvs is shorter than positions
                // when a face textures only some corners.
                if (index.texcoord_index >= 0) {
                    const auto t = static_cast<std::size_t>(index.texcoord_index);
                    face.uvs.push_back({attrib.texcoords[2 * t], attrib.texcoords[2 * t + 1]});
                }
                if (index.normal_index >= 0) {
                    const auto n = static_cast<std::size_t>(index.normal_index);
                    face.normals.push_back({attrib.normals[3 * n], attrib.normals[3 * n + 1], attrib.normals[3 * n + 2]});
                } else {
                    normals = false;
                }
            }
            // Normals are kept only when every corner had one.
            if (!normals) face.normals.clear();
            const int material = shape.mesh.material_ids[f];
            // A negative material id leaves the name empty.
            if (material >= 0) face.material = reader.GetMaterials()[static_cast<std::size_t>(material)].name;
            at += corners;
            faces.push_back(std::move(face));
        }
    }
    return faces;
}

}  // namespace quorvane::test
